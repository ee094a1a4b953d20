#pragma once

// Makes passport printing the group-write page's printer; the program calls it once at start.
void gRegisterPassportPrinting();
