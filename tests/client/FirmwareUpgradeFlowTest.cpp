// The firmware upgrade's rules: who may take one, the image's facts and record, and how each
// answer of the device moves the steps or ends them with its own text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestFolder.h"
#include "client/core/DeviceIdentity.h"
#include "client/settings/FirmwareUpgradeFlow.h"

namespace vantor::client {
namespace {

using Flow = FirmwareUpgradeFlow;

// Follows an image from the choice of device to the record sent with it: Check decides by device
// kind, VersionInName reads the file name, Inspect collects the facts of the file and FillRecord
// copies them.
TEST(FirmwareUpgradeFlow, DevicesImagesAndRecord) {
    EXPECT_EQ(Flow::Check(kKindCamera, false), Flow::Refusal::kOk);
    EXPECT_EQ(Flow::Check(kKindNoPtzCamera, false), Flow::Refusal::kOk);
    EXPECT_EQ(Flow::Check(kKindRecorder, false), Flow::Refusal::kRecorder);
    EXPECT_EQ(Flow::Check(kKindDoorBell, false), Flow::Refusal::kBattery);
    // The flag alone refuses a camera that was accepted above.
    EXPECT_EQ(Flow::Check(kKindCamera, true), Flow::Refusal::kDirect);

    // At least three numbers joined by dots are needed, so "1.2" and "2024" give nothing while
    // five numbers are taken whole. Text around them is dropped, including the dot before "bin" or
    // after "a".
    for (const auto& [name, version] :
         {std::pair<std::string, std::string>{"cam-48.53.64.9.bin", "48.53.64.9"},
          {"fw_v1.2.3_final.img", "1.2.3"},
          {"1.2.bin", ""},
          {"x10.20.30.40.50y", "10.20.30.40.50"},
          {"2024.bin", ""},
          {"a.1.2.3", "1.2.3"},
          {"", ""}}) {
        EXPECT_EQ(Flow::VersionInName(name), version) << name;
    }

    test::TestFolder dir;
    dir.Write("fw-1.2.3.bin", "abc");
    const Flow::Image image = Flow::Inspect(dir.File("fw-1.2.3.bin"));
    EXPECT_TRUE(image.error.empty()) << image.error;
    EXPECT_EQ(image.size, 3);
    // The published MD5 test value for the three bytes "abc", so the digest is checked against the
    // standard and not against the code itself.
    EXPECT_EQ(image.md5, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(image.version, "1.2.3");
    DarvelTransferRecord r{};
    ASSERT_TRUE(Flow::FillRecord(image, "1.2.3", &r));
    // Only the file name goes into the record, without the folder it was read from.
    EXPECT_STREQ(r.deviceName, "fw-1.2.3.bin");
    EXPECT_STREQ(r.version, "1.2.3");
    EXPECT_EQ(r.fileSize, 3);
    // Compared by length because the digest fills the field completely and leaves no room for a
    // closing zero; a C string comparison would read past it.
    EXPECT_EQ(std::string(r.md5, sizeof r.md5), image.md5);
    EXPECT_FALSE(Flow::FillRecord(image, std::string(32, '9'), &r));  // no room for its end

    dir.Write("empty.bin", "");
    EXPECT_FALSE(Flow::Inspect(dir.File("empty.bin")).error.empty());
    EXPECT_FALSE(Flow::Inspect(dir.File("missing.bin")).error.empty());
    // An image that could not be read is refused here too, even if the caller did not look at its
    // error.
    EXPECT_FALSE(Flow::FillRecord(Flow::Inspect(dir.File("missing.bin")), "1", &r));
}

// Goes once through the whole successful upgrade, then uses a new flow for each way it can end
// early.
TEST(FirmwareUpgradeFlow, EachAnswerMovesOrEndsTheSteps) {
    Flow f;
    f.Start(40000, "1.2.3");
    f.OnStarted(1);
    EXPECT_EQ(f.step(), Flow::Step::kSending);
    EXPECT_EQ(Flow::StepNumber(f.step()), 1);
    f.OnProgress(16384);
    EXPECT_EQ(f.step(), Flow::Step::kSending);
    // Reaching the size given to Start moves on to checking without an answer from the device;
    // 16384 of 40000 did not.
    f.OnProgress(40000);
    EXPECT_EQ(f.step(), Flow::Step::kChecking);
    // True tells the caller to send the confirmation now. The repeated outcome below returns
    // false, so it is not sent twice.
    EXPECT_TRUE(f.OnOutcome(9));
    EXPECT_EQ(f.step(), Flow::Step::kConfirming);
    EXPECT_FALSE(f.OnOutcome(9));  // a second outcome changes nothing
    f.OnConfirmResult(0);
    EXPECT_EQ(f.step(), Flow::Step::kRestarting);
    EXPECT_EQ(Flow::StepNumber(f.step()), 4);
    f.OnDeviceVersion("1.2.2");  // a status of before the restart
    EXPECT_EQ(f.step(), Flow::Step::kRestarting);
    // Only the version given to Start finishes the upgrade; the older one above neither ended it
    // nor failed it.
    f.OnDeviceVersion("1.2.3");
    EXPECT_EQ(f.step(), Flow::Step::kDone);
    EXPECT_EQ(f.ending(), Flow::Ending::kDone);

    using E = Flow::Ending;
    // Codes 2 and 6 and the unlisted 42 share the general transfer error, so an unknown answer
    // still ends the flow.
    for (const auto& [outcome, ending] : {std::pair{4, E::kVersionMismatch},
                                          {8, E::kMd5},
                                          {5, E::kCancelled},
                                          {3, E::kNoAnswer},
                                          {7, E::kUnreadable},
                                          {2, E::kTransferError},
                                          {6, E::kTransferError},
                                          {42, E::kTransferError}}) {
        // The outcome is given straight after Start, which shows that a failure ends the flow even
        // before sending was reported as started.
        Flow g;
        g.Start(10, "1");
        EXPECT_FALSE(g.OnOutcome(outcome)) << outcome;
        EXPECT_EQ(g.step(), Flow::Step::kFailed) << outcome;
        EXPECT_EQ(g.ending(), ending) << outcome;
    }
    Flow busy;
    busy.Start(10, "1");
    busy.OnStarted(-7);
    EXPECT_EQ(busy.ending(), E::kBusy);
    Flow refused;
    refused.Start(10, "1");
    // Outcome 9 has to come first, since it brings the flow to the step that waits for the
    // confirmation's result.
    EXPECT_TRUE(refused.OnOutcome(9));
    refused.OnConfirmResult(-1);
    EXPECT_EQ(refused.ending(), E::kConfirmRefused);
    Flow gone;
    gone.Start(10, "2");
    EXPECT_TRUE(gone.OnOutcome(9));
    gone.OnConfirmResult(0);
    // The device still reports the old "1" instead of "2", so the timeout ends the flow, and the
    // last version reported is kept for the caller to read.
    gone.OnDeviceVersion("1");
    gone.OnRestartTimeout();
    EXPECT_EQ(gone.ending(), E::kNoRestart);
    EXPECT_EQ(gone.reported_version(), "1");
}

}  // namespace
}  // namespace vantor::client
