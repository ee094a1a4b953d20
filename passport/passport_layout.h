#pragma once

// Where the passport's fields and pictures stand on the form, in pixels of the form picture (300
// dots per inch). The form's own art is drawn around these boxes, and the texts are printed into
// them, so the two always agree.

inline constexpr int kPassportFieldCount = 18;
inline constexpr int kPassportPictureCount = 2;

struct PassportFieldPlace {
  int left, top, right, bottom;  // right and bottom lie just outside the box
  int fontHeight;
};

inline constexpr PassportFieldPlace kPassportFieldPlaces[kPassportFieldCount] = {
    {220, 323, 360, 371, 44},     // 0 nominal diameter
    {405, 323, 570, 371, 44},     // 1 maximum flow
    {615, 323, 723, 371, 44},     // 2 accuracy class
    {775, 323, 883, 371, 44},     // 3 archive module
    {1001, 323, 1234, 371, 44},   // 4 serial number
    {715, 636, 1145, 688, 44},    // 5 QC engineer
    {1225, 636, 1475, 688, 44},   // 6 QC date
    {93, 931, 419, 983, 32},      // 7 set-up date
    {429, 931, 786, 983, 32},     // 8 pulse weight
    {575, 1610, 747, 1662, 32},   // 9 coefficient A
    {748, 1610, 923, 1662, 32},   // 10 coefficient B
    {1187, 931, 1570, 983, 32},   // 11 executor
    {90, 1610, 378, 1662, 32},    // 12 verification date
    {384, 1610, 568, 1662, 32},   // 13 verification result
    {930, 1610, 1218, 1662, 32},  // 14 next verification date
    {1225, 1610, 1580, 1662, 32}, // 15 verifier
    {670, 2215, 1120, 2267, 44},  // 16 packer
    {1230, 2215, 1480, 2267, 44}, // 17 packing date
};

// The output-mode pictures of outputs F1 and F2, in the set-up table's first row.
inline constexpr int kPassportPictureX[kPassportPictureCount] = {857, 1052};
inline constexpr int kPassportPictureY = 933;
