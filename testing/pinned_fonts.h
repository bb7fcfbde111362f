#pragma once

namespace testing {

// Points fontconfig to the tests' own font configuration: the fonts of the
// set-up's font packages and none other of the machine, with fixed rendering
// settings, so that text is measured in the same fonts on any machine. Called
// by each test main before the application (and fontconfig) starts; a program
// a test starts inherits it through the environment.
void pinFonts();

} // namespace testing
