// The master mixer without a device: its own level, its change event, and a device
// that cannot be opened falling back to the same.
#include "mixer/MasterMixer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
struct DeviceEnv {
    explicit DeviceEnv(const char *value) { qputenv("WAVELORN_MIXER_DEVICE", value); }
    ~DeviceEnv() { qunsetenv("WAVELORN_MIXER_DEVICE"); }
};
} // namespace

TEST(MasterMixer, KeepsALevelOfItsOwnWithoutADevice)
{
    for (const char *device : {"none", "hw:97", "no-such-device"}) {
        SCOPED_TRACE(device);
        DeviceEnv env(device);
        MasterMixer m;
        m.InitMixer();
        EXPECT_FALSE(m.hasDevice());
        int control = 9, channel = 9;
        EXPECT_EQ(m.GetMasterVolume(control, channel, 0), 50);
        QSignalSpy changed(&m, &MasterMixer::MixerChanged);
        EXPECT_TRUE(m.SetControlValue(control, channel, 0, "70"));
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][2].toString(), "MasterVolume");
        EXPECT_EQ(changed[0][3].toInt(), control);
        EXPECT_EQ(changed[0][4].toInt(), channel);
        EXPECT_EQ(changed[0][6].toInt(), 70);
        EXPECT_EQ(m.GetMasterVolume(control, channel, 0), 70);
        // The same level again changes nothing; values are clamped; text that is
        // no number and a control that is not there are refused.
        EXPECT_TRUE(m.SetControlValue(control, channel, 0, " 70 "));
        EXPECT_EQ(changed.size(), 1);
        EXPECT_TRUE(m.SetControlValue(control, channel, 0, "250"));
        EXPECT_EQ(m.GetMasterVolume(control, channel, 0), 100);
        EXPECT_FALSE(m.SetControlValue(control, channel, 0, "loud"));
        EXPECT_FALSE(m.SetControlValue(control + 7, channel, 0, "10"));
        EXPECT_EQ(m.GetMasterVolume(control, channel, 0), 100);
    }
}
