#pragma once
// Only headers whose meaning is the same for every test: QtTest's headers
// read macros that Qt sets per test folder, which would void the header.
#include "pch_core.h"
#include <gtest/gtest.h>
