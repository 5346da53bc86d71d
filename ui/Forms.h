// A small form-and-controls layer over Win32, after the fashion of a VCL
// form: the application object and screen, the form, the standard controls
// and the painted group boxes. Windows built with it include this.
#pragma once

#include "Application.h"
#include "Form.h"
#include "GroupBoxes.h"
#include "StdCtrls.h"
