#pragma once

// Makes the section pages' classes known to the main window's tree by name; the program calls it
// once, before the main window fills its tree.
void gRegisterSectionPages();
