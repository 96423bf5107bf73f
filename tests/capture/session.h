// The capture of the host session that capture_library_test.cpp runs
// through the capture library, for the reader's tests.
#pragma once

#include "capture_file.h"

const d5813_capture::Capture& captured_session();
