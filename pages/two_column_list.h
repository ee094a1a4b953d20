#pragma once

// The parameter-and-value lists of the information, readings and group write pages: two
// headed columns, whole rows selected one at a time, nothing edited in place.

class QTableWidget;

// Headings in UTF-8; rowPadding: pixels added to the font's height for each line.
void gSetupTwoColumnList(QTableWidget* list, const char* nameHeading, const char* valueHeading, int rowPadding);
// Both columns half the list's width, less room for the scroll bar.
void gSplitTwoColumns(QTableWidget* list);
