#pragma once
// See pch_test_core.h.
#include "pch_widgets.h"
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>
