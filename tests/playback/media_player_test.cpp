/*
 * Tests MediaPlayer, a Qt widget, against FakeMediaService, which keeps a log of the requests it
 * receives and posts a play's end notice when finish is called. The fixture gives the fake two
 * known files and names the first one. The helpers click or press Space on the player and then
 * deliver posted events, so the player reacts to any notice within the same call. Errors reach the
 * test in two ways: through the errorRaised signal, which a QSignalSpy records, or as an
 * EMCIDeviceError thrown from open or play. The tests check the player's state (Empty, Ready or
 * Playing) and the requests it sends to the service.
 */
#include "emci_device_error.h"
#include "fake_media_service.h"
#include "media_player.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using State = MediaPlayer::State;

class MediaPlayerTest : public testing::Test
{
protected:
    // Only these two names exist in the fake; any other name fails to open as a missing file.
    MediaPlayerTest()
    {
        service.files = {"La Prim.MID", "Mi Prim.MID"};
        player.setFileName("La Prim.MID");
    }

    // Delivers queued events right away; this is how the fake's posted end notices reach the
    // player in these tests.
    static void deliverPosted() { QCoreApplication::sendPostedEvents(); }

    void clickWithMouse()
    {
        // (14, 15) is a point these tests treat as lying on the play button; the release at (60,
        // 60) further down lies outside it.
        QTest::mouseClick(&player, Qt::LeftButton, {}, QPoint(14, 15));
        deliverPosted();
    }

    void pressSpace()
    {
        QTest::keyClick(&player, Qt::Key_Space);
        deliverPosted();
    }

    // Counts the log lines for play requests; seek and prepare lines are not counted.
    int plays() const
    {
        return static_cast<int>(
            std::count_if(service.log.begin(), service.log.end(),
                          [](const std::string &line) { return line.starts_with("play"); }));
    }

    // The messages the player raised, oldest first.
    std::vector<std::string> raised() const
    {
        // Each spied signal is a list of its arguments; the first one is the message text.
        std::vector<std::string> messages;
        for (const QList<QVariant> &signal : errors)
            messages.push_back(signal.at(0).toString().toStdString());
        return messages;
    }

    // The service is declared before the player, so it is built first and destroyed last; the spy
    // comes after the player it watches.
    FakeMediaService service;
    MediaPlayer player{service};
    QSignalSpy errors{&player, &MediaPlayer::errorRaised};
};

TEST_F(MediaPlayerTest, StartsEmptyIgnoresClicksAndSpaceReportsNothingOpen)
{
    EXPECT_EQ(player.state(), State::Empty);
    EXPECT_FALSE(player.isPlayEnabled());
    // With nothing open, a click does nothing at all, while Space raises a message; the two inputs
    // behave differently.
    clickWithMouse();
    EXPECT_TRUE(raised().empty());
    pressSpace();
    EXPECT_EQ(raised(), std::vector<std::string>{"No MCI device open"});
    EXPECT_EQ(plays(), 0);
}

TEST_F(MediaPlayerTest, ClickPlaysAndTheEndNoticeEnablesPlayAgain)
{
    player.open();
    EXPECT_EQ(player.state(), State::Ready);
    clickWithMouse();
    EXPECT_EQ(player.state(), State::Playing);
    EXPECT_EQ(plays(), 1);

    clickWithMouse(); // ignored while playing
    EXPECT_EQ(plays(), 1);

    // finish with no error ends the play on the fake and posts its notice; only deliverPosted
    // hands that notice to the player.
    service.finish(service.deviceOf("La Prim.MID"));
    deliverPosted();
    EXPECT_EQ(player.state(), State::Ready);
    EXPECT_TRUE(raised().empty());
}

TEST_F(MediaPlayerTest, ThePointerOnPlayOrTheFocusPreparesWhatIsOpen)
{
    // Entering the widget at (5, 5) counts as the pointer reaching Play.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&player, &enter);
    EXPECT_TRUE(service.log.empty()) << "nothing open, nothing to prepare";

    player.open();
    // Clearing the log leaves only the requests sent after open, so the two prepares can be
    // compared exactly.
    service.log.clear();
    QApplication::sendEvent(&player, &enter);
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&player, &focus);
    const std::string prepared = "prepare " + std::to_string(service.deviceOf("La Prim.MID"));
    // The enter event and the focus event each prepare the open device once.
    EXPECT_EQ(service.log, std::vector<std::string>({prepared, prepared}));
    EXPECT_EQ(player.state(), State::Ready) << "preparing plays nothing";
}

TEST_F(MediaPlayerTest, APlayThatCouldNotSoundEnablesPlayAndSaysWhy)
{
    player.open();
    clickWithMouse();
    ASSERT_EQ(player.state(), State::Playing);

    // A notice carrying an error returns the player to Ready and raises the fake's text for that
    // code.
    service.finish(service.deviceOf("La Prim.MID"), MediaError::NoAudioOutput);
    deliverPosted();
    EXPECT_EQ(player.state(), State::Ready);
    EXPECT_EQ(raised(),
              std::vector<std::string>{"erro " + std::to_string(int(MediaError::NoAudioOutput))
                                       + " em La Prim.MID"});
    // error() keeps the code of the last failure after the message has been raised.
    EXPECT_EQ(player.error(), MediaError::NoAudioOutput);
}

TEST_F(MediaPlayerTest, RewindsOnlyARecordingThatRanToItsEnd)
{
    player.open();
    const MediaDevice device = service.deviceOf("La Prim.MID");
    player.play();
    service.finish(device);
    deliverPosted();
    service.log.clear();

    // The recording stands at its end, so play asks for a seek to the start before the play
    // itself.
    player.play(); // at its end: rewound first
    EXPECT_EQ(service.log, (std::vector<std::string>{"seek " + std::to_string(device),
                                                     "play " + std::to_string(device)}));

    // Sets the fake's device directly to stopped at 40, before its end, so the player has no
    // reason to rewind.
    service.devices[device].mode = MediaMode::Stopped; // stopped short of the end
    service.devices[device].position = 40;
    service.log.clear();
    player.play();
    EXPECT_EQ(service.log, std::vector<std::string>{"play " + std::to_string(device)});
}

TEST_F(MediaPlayerTest, ANoticeForAReplacedRecordingLooksOnlyAtTheNewOne)
{
    player.open();
    player.play();
    player.setFileName("Mi Prim.MID");
    // Opening a new name closes the first device, and the fake posts that device's notice at that
    // moment.
    player.open(); // closing the first posts its notice
    const MediaDevice second = service.deviceOf("Mi Prim.MID");
    player.play();
    ASSERT_EQ(player.state(), State::Playing);

    // The stale notice belongs to the closed device, so the player has to ignore it while the new
    // recording plays.
    deliverPosted();
    EXPECT_EQ(player.state(), State::Playing) << "the old notice must not enable Play";

    service.finish(second);
    deliverPosted();
    EXPECT_EQ(player.state(), State::Ready);
}

TEST_F(MediaPlayerTest, SettingTheNameKeepsTheOpenRecordingPlayable)
{
    player.open();
    // A new name alone closes nothing: the first recording stays open, and play still goes to its
    // device.
    player.setFileName("Mi Prim.MID");
    EXPECT_EQ(player.state(), State::Ready);
    player.play();
    EXPECT_EQ(service.log.back(), "play " + std::to_string(service.deviceOf("La Prim.MID")));
}

TEST_F(MediaPlayerTest, RequestFailuresAndTheMessagesTheyRaise)
{
    // Each case builds its own service and player, so the failures arranged for one case cannot
    // reach the next.
    struct Case
    {
        const char *what;
        std::function<void(FakeMediaService &)> arrange;
        std::function<void(MediaPlayer &)> act;
        std::string message; // empty: no error
        State after;
    };
    const Case cases[] = {
        {"missing file", [](FakeMediaService &) {},
         [](MediaPlayer &p) {
             p.setFileName("Sol Prim.MID");
             p.open();
         },
         "erro 1 em Sol Prim.MID", State::Empty},
        {"damaged file",
         [](FakeMediaService &s) { s.failures["La Prim.MID"] = MediaError::NotMidiFile; },
         [](MediaPlayer &p) { p.open(); }, "erro 2 em La Prim.MID", State::Empty},
        {"code without text",
         [](FakeMediaService &s) {
             s.knowsErrorTexts = false;
             // 999 is not among the listed codes, and with knowsErrorTexts off the player falls
             // back to its generic message.
             s.failures["La Prim.MID"] = MediaError{999};
         },
         [](MediaPlayer &p) { p.open(); }, "Unknown error code", State::Empty},
        {"refused play", [](FakeMediaService &s) { s.playResult = MediaError::NoAudioOutput; },
         [](MediaPlayer &p) {
             p.open();
             p.play();
         },
         "erro 5 em La Prim.MID", State::Ready},
        {"refused close", [](FakeMediaService &s) { s.closeResult = MediaError::NoDevice; },
         [](MediaPlayer &p) {
             // A close that fails while the recording is being replaced raises no message, and the
             // newly opened recording is Ready.
             p.open();
             p.setFileName("Mi Prim.MID");
             p.open();
         },
         "", State::Ready},
        {"play with nothing open", [](FakeMediaService &) {}, [](MediaPlayer &p) { p.play(); },
         "No MCI device open", State::Empty},
    };
    // The fixture's service and player go unused here; the local ones shadow them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeMediaService service;
        service.files = {"La Prim.MID", "Mi Prim.MID"};
        c.arrange(service);
        MediaPlayer player(service);
        player.setFileName("La Prim.MID");
        std::string message;
        // These failures arrive as an EMCIDeviceError thrown from the call; when nothing is
        // thrown, message stays empty.
        try {
            c.act(player);
        } catch (const EMCIDeviceError &error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(player.state(), c.after);
        // Play is enabled exactly when the player is Ready, in every case.
        EXPECT_EQ(player.isPlayEnabled(), c.after == State::Ready);
    }
}

TEST_F(MediaPlayerTest, AFailedOpenClosesWhatWasOpenFirst)
{
    player.open();
    const MediaDevice first = service.deviceOf("La Prim.MID");
    player.setFileName("Sol Prim.MID");
    // Opening a missing name first closes what was open, then throws, which leaves the player
    // Empty.
    EXPECT_THROW(player.open(), EMCIDeviceError);
    EXPECT_FALSE(service.devices.contains(first));
    EXPECT_EQ(player.state(), State::Empty);
    EXPECT_EQ(player.error(), MediaError::FileNotFound);
}

TEST_F(MediaPlayerTest, DestroyingThePlayerClosesItsRecording)
{
    {
        // A second player on the fixture's service; leaving the block destroys it while it is
        // still playing.
        MediaPlayer other(service);
        other.setFileName("Mi Prim.MID");
        other.open();
        other.play();
        ASSERT_FALSE(service.devices.empty());
    }
    EXPECT_TRUE(service.devices.empty());
    deliverPosted(); // the closed play's notice finds no player and must do nothing
    EXPECT_TRUE(raised().empty());
}

TEST_F(MediaPlayerTest, APressReleasedOutsideTheButtonIsNoClick)
{
    player.open();
    // Pressing on the button, moving away and releasing outside it must not play; neither may a
    // right-button click on the button.
    QTest::mousePress(&player, Qt::LeftButton, {}, QPoint(14, 15));
    QTest::mouseMove(&player, QPoint(60, 60));
    QTest::mouseRelease(&player, Qt::LeftButton, {}, QPoint(60, 60));
    deliverPosted();
    EXPECT_EQ(plays(), 0);
    QTest::mouseClick(&player, Qt::RightButton, {}, QPoint(14, 15));
    deliverPosted();
    EXPECT_EQ(plays(), 0);
}

} // namespace
