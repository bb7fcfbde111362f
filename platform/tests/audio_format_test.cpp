#include "platform/linux/qt_audio_recorder.h"

#include <gtest/gtest.h>

// Dictation records AAC in an MPEG-4 file; the encoder comes from the
// GStreamer plug-ins the set-up script installs. No microphone is needed to
// ask.
TEST(AudioFormat, AacInMpeg4CanBeWritten)
{
    EXPECT_TRUE(platform::canWriteAacMpeg4());
}
