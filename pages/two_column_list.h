#pragma once

// The parameter-and-value lists of the information, readings and group write pages: two
// headed columns, whole rows selected one at a time, nothing edited in place.

#include <QStringList>

class QTableWidget;

// Headings in UTF-8; rowPadding: pixels added to the font's height for each line.
void gSetupTwoColumnList(QTableWidget* list, const char* nameHeading, const char* valueHeading, int rowPadding);
// Both columns half the list's width, less room for the scroll bar.
void gSplitTwoColumns(QTableWidget* list);
// The least list width at which both headings and each of the texts fit a column of
// gSplitTwoColumns, the frame and the room it leaves for the scroll bar included.
int gTwoColumnListWidth(const QTableWidget* list, const QStringList& texts);
// The list height at which the headings and that many lines show whole, without a scroll bar.
int gTwoColumnListHeight(const QTableWidget* list, int lines);
