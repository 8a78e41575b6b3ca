// The HDMI output follows the cable: the kit's event thread reports a display plugged
// in (also one that was there at start-up) or out, and the callback starts or stops
// the transmitter with the attributes set at start-up.
#include "media_test.h"
#include "sdk_medi_system.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class HdmiTest : public MediaTest {
protected:
    void waitForEvents() { ASSERT_TRUE(mppStandInWaitHdmiEvents(5000)); }
    // The calls the callback made since the journal was last cleared.
    std::vector<std::string> hdmiCalls() const { return callNames(); }
};

TEST_F(HdmiTest, ADisplayConnectedAtStartUpIsStartedByItsHotPlugEvent)
{
    captureOutput();
    ASSERT_EQ(SDKInitSystem(), 0);
    waitForEvents();
    EXPECT_THAT(capturedOutput(), ::testing::HasSubstr("get sink caps success!\n"));
    MppStandInHdmi hdmi = mppStandInHdmiState();
    EXPECT_TRUE(hdmi.transmitting);
    EXPECT_EQ(hdmi.starts, 1u);
    EXPECT_EQ(hdmi.attr.enVideoFmt, 7u);
    EXPECT_EQ(hdmi.attr.enBitDepth, 16u);
    // Written back as read.
    EXPECT_EQ(call("HI_MPI_HDMI_SetAttr", 2).arguments, "0, " + call("HI_MPI_HDMI_GetAttr", 2).output);
}

TEST_F(HdmiTest, UnplugStopsAndPlugRestarts)
{
    ASSERT_EQ(SDKInitSystem(), 0);
    waitForEvents();
    clearJournal();

    mppStandInSetDisplayConnected(false);
    waitForEvents();
    EXPECT_THAT(hdmiCalls(), ElementsAre("HI_MPI_HDMI_Stop"));
    EXPECT_FALSE(mppStandInHdmiState().transmitting);

    clearJournal();
    mppStandInSetDisplayConnected(true);
    waitForEvents();
    EXPECT_THAT(hdmiCalls(), ElementsAre("HI_MPI_HDMI_GetSinkCapability", "HI_MPI_HDMI_GetAttr", "HI_MPI_HDMI_SetAttr",
                                         "HI_MPI_HDMI_Start"));
    MppStandInHdmi hdmi = mppStandInHdmiState();
    EXPECT_TRUE(hdmi.transmitting);
    EXPECT_EQ(hdmi.starts, 2u);
    EXPECT_EQ(hdmi.attr.enVideoFmt, 7u);
    EXPECT_EQ(hdmi.attr.enVidOutMode, 2u);
}

TEST_F(HdmiTest, OtherEventsChangeNothing)
{
    ASSERT_EQ(SDKInitSystem(), 0);
    waitForEvents();
    clearJournal();
    uint32_t callbacks = mppStandInHdmiState().callbacks;
    mppStandInRaiseHdmiEvent(HI_HDMI_EVENT_EDID_FAIL);
    waitForEvents();
    EXPECT_EQ(mppStandInHdmiState().callbacks, callbacks + 1);
    EXPECT_TRUE(hdmiCalls().empty());
    EXPECT_TRUE(mppStandInHdmiState().transmitting);
}

TEST_F(HdmiTest, NoDisplayNoTransmissionUntilOneIsPlugged)
{
    mppStandInSetDisplayConnected(false);
    ASSERT_EQ(SDKInitSystem(), 0);
    waitForEvents();
    EXPECT_EQ(mppStandInHdmiState().starts, 0u);

    // A hot plug reported without a readable sink still starts the output.
    captureOutput();
    mppStandInRaiseHdmiEvent(HI_HDMI_EVENT_HOTPLUG);
    waitForEvents();
    EXPECT_THAT(capturedOutput(), ::testing::HasSubstr("get sink caps failed!\n"));
    EXPECT_EQ(mppStandInHdmiState().starts, 1u);
}

TEST_F(HdmiTest, AHotPlugWhoseAttributesCannotBeReadEndsThere)
{
    mppStandInSetDisplayConnected(false);
    ASSERT_EQ(SDKInitSystem(), 0);
    mppStandInFailCall("HI_MPI_HDMI_GetAttr", 1);
    captureOutput();
    mppStandInSetDisplayConnected(true);
    waitForEvents();
    EXPECT_THAT(capturedOutput(), ::testing::HasSubstr("HI_MPI_HDMI_GetAttr failed! ret=" + injectedCodeText()));
    EXPECT_FALSE(mppStandInHdmiState().transmitting);

    mppStandInFailCall("HI_MPI_HDMI_SetAttr", 1);
    mppStandInRaiseHdmiEvent(HI_HDMI_EVENT_HOTPLUG);
    waitForEvents();
    EXPECT_FALSE(mppStandInHdmiState().transmitting);
}

} // namespace
