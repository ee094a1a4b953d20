#pragma once

// What a passport says about one meter, from the register image the engine read: the texts of the
// form's fields, the output-mode pictures, and the check of the meter's settings against a
// base-parameter set and the computer's clock.

#include <array>
#include <string>

#include "common/local_time.h"
#include "common/types.h"
#include "engine/device_data.h"
#include "pages/plain/base_param_set.h"
#include "passport/passport_form.h"

// The people and dates the dialog collects, by the form's rows.
struct PassportPeople {
  std::string qcName, qcDate;
  std::string executorName, executorDate;
  std::string verifierName, verificationDate;
  std::string packerName, packingDate;
  // Four years after the verification date; empty when that date cannot be read.
  std::string nextVerificationDate;
};

inline constexpr const char* kTextVerificationPassed = "годен";

std::array<std::string, kPassportFieldCount> gPassportFieldTexts(const RegisterImage& image,
                                                                 const PassportPeople& people);
// The pictogram of an output-mode word: the bitmap of its entry in the output-mode table, 0 when
// the word is no mode of the table.
int gOutputModeBitmap(WORD mode);
// The name of the first output mode whose code is the low byte of code; "unknown value" otherwise.
std::string gOutputModeName(int code);
// FALSE with the differences joined by ", " in out; TRUE with out empty when the meter agrees.
BOOL gCheckDeviceSettings(const BaseParamSet& set, const RegisterImage& image, const LocalTime& now, std::string& out);
// "dd.mm.yyyy" four years on from a date.
std::string gNextVerificationText(int day, int month, int year);
