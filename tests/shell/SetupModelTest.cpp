/*
 * Drives SetupModel through a first run (false) and a replay (true), on fake defaults in place of
 * stored settings. Three inputs move the model: noteCapture, continuePastAccess and the access
 * flag handed to nextStep. The checks read back its return values and state, and count its signals
 * with QSignalSpy, which sees just what is emitted after the spy is made.
 */
#include "prefs/SetupModel.h"

#include "fakes/FakeDefaults.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using prefs::SetupModel;
using prefs::SetupStep;

TEST(SetupModel, FirstRunRecordsTheFirstCaptureOnly)
{
    fakes::FakeDefaults defaults;
    SetupModel model(defaults, false);
    EXPECT_FALSE(model.captured());
    EXPECT_EQ(model.replayStep(), std::nullopt);
    QSignalSpy captured(&model, &SetupModel::capturedChanged);

    // A capture while the welcome or access screen shows still counts on a first run.
    EXPECT_EQ(model.nextStep(false), SetupStep::access);
    EXPECT_TRUE(model.noteCapture());
    EXPECT_TRUE(model.captured());
    EXPECT_EQ(captured.count(), 1);

    // A repeated capture returns false and emits nothing, so the count stays at 1 from the first.
    EXPECT_FALSE(model.noteCapture());
    EXPECT_TRUE(model.captured());
    EXPECT_EQ(captured.count(), 1);
    EXPECT_EQ(model.replayStep(), std::nullopt);
}

TEST(SetupModel, ReplayCountsOnlyCapturesAfterTheAccessStep)
{
    fakes::FakeDefaults defaults;
    SetupModel model(defaults, true);
    QSignalSpy step(&model, &SetupModel::replayStepChanged);
    EXPECT_EQ(model.replayStep(), SetupStep::access);
    // Even with access granted the replay stays on the access screen until the user continues.
    EXPECT_EQ(model.nextStep(true), SetupStep::access);
    EXPECT_FALSE(model.noteCapture());
    EXPECT_FALSE(model.captured());

    model.continuePastAccess();
    EXPECT_EQ(model.replayStep(), SetupStep::shortcut);
    // An ASSERT, because at(0) below would index an empty list if no signal had come.
    ASSERT_EQ(step.count(), 1);
    EXPECT_EQ(step.at(0).at(0).value<std::optional<SetupStep>>(), SetupStep::shortcut);
    EXPECT_EQ(model.nextStep(true), SetupStep::shortcut);

    EXPECT_TRUE(model.noteCapture());
    EXPECT_TRUE(model.captured());
    EXPECT_EQ(model.replayStep(), SetupStep::shortcut);
    EXPECT_FALSE(model.noteCapture());
}

TEST(SetupModel, ContinuingChangesNothingOutsideAReplayAtAccess)
{
    fakes::FakeDefaults defaults;
    SetupModel first(defaults, false);
    QSignalSpy firstStep(&first, &SetupModel::replayStepChanged);
    first.continuePastAccess();
    EXPECT_EQ(first.replayStep(), std::nullopt);
    EXPECT_EQ(firstStep.count(), 0);

    SetupModel replay(defaults, true);
    replay.continuePastAccess();
    // The spy is made after the first continue, so it counts the second call alone: the replay is
    // already at shortcut and must not announce it again.
    QSignalSpy replayStep(&replay, &SetupModel::replayStepChanged);
    replay.continuePastAccess();
    EXPECT_EQ(replay.replayStep(), SetupStep::shortcut);
    EXPECT_EQ(replayStep.count(), 0);
}

TEST(SetupModel, LosingAccessShowsTheAccessStepAgain)
{
    fakes::FakeDefaults defaults;
    SetupModel first(defaults, false);
    SetupModel replay(defaults, true);
    replay.continuePastAccess();
    // Both models follow the flag of each call, in either direction: true, false, true gives
    // shortcut, access, shortcut.
    for (SetupModel* model : {&first, &replay}) {
        EXPECT_EQ(model->nextStep(true), SetupStep::shortcut);
        EXPECT_EQ(model->nextStep(false), SetupStep::access);
        EXPECT_EQ(model->nextStep(true), SetupStep::shortcut);
    }
}
