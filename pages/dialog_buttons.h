#pragma once

// The OK and Cancel row of the small entry dialogs, named so that tests and the scripted
// answers find them, OK the default.

class QDialog;
class QDialogButtonBox;

// The buttons end the dialog through its own accept and reject, overrides included.
QDialogButtonBox* gOkCancelButtons(QDialog* dialog);
