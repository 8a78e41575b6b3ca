// The live view's number entries against the core double: digits, validators, delete
// and confirm for presets, tours, patterns and cameras; the tour form with its ring of
// fields; the pattern recording and every way out of it; the speed grades.
#include "gui_double.h"
#include "gui_test_support.h"
#include "live_view_support.h"

#include <QLineEdit>
#include <QTimer>
#include <cstring>

namespace {

// The captions stand in the source as UTF-8 and are decoded here, so that they can be compared
// with the text of a widget.
QString zh(const char *text)
{
    return QString::fromUtf8(text);
}

// A payload of any other size gives a zeroed tour: the checks on its number and spots then fail,
// and nothing is read past the payload's end.
OnvifPresetTour tourOf(const GuiWireMessage &request)
{
    OnvifPresetTour tour;
    std::memset(&tour, 0, sizeof tour);
    if (request.payload.size() == sizeof tour)
        std::memcpy(&tour, request.payload.data(), sizeof tour);
    return tour;
}

class LiveViewEntries : public LiveViewTest {
protected:
    void SetUp() override
    {
        LiveViewTest::SetUp();
        makeReady(3, "10.0.0.3");
    }
    void type(const char *digits)
    {
        for (const char *digit = digits; *digit; ++digit)
            key(digitKey(*digit - '0'));
    }
    QLineEdit *field(const char *name) const { return view->findChild<QLineEdit *>(QLatin1String(name)); }
    // The tour of the one request made since the last look.
    OnvifPresetTour sentTour()
    {
        std::vector<GuiWireMessage> requests = sent();
        EXPECT_EQ(requests.size(), 1u);
        if (requests.size() != 1)
            return OnvifPresetTour{};
        EXPECT_EQ(requests[0].header.type, GUI_MSG_KEY_SET_CRUISE);
        return tourOf(requests[0]);
    }
    QWidget *focused() const { return view->focusWidget(); }
};

} // namespace

TEST_F(LiveViewEntries, EachEntrySendsItsNumberOnConfirm)
{
    struct Case {
        int key;
        int mode;
        const char *caption;
        const char *typed;
        const char *shown; // what the validator let in
        int request;
        int number;
    } cases[] = {
        {KEY_SET_PRESET, ENTRY_SET_PRESET, "设预置位", "12", "12", GUI_MSG_KEY_SET_PRESET, 12},
        {KEY_CALL_PRESET, ENTRY_CALL_PRESET, "调预置位", "2554", "255", GUI_MSG_KEY_GOTO_PRESET, 255},
        {KEY_CALL_TOUR, ENTRY_CALL_TOUR, "调巡航", "31", "3", GUI_MSG_KEY_GOTO_CRUISE, 3},
        {KEY_CALL_PATTERN, ENTRY_CALL_PATTERN, "调扫描", "04", "4", GUI_MSG_KEY_GOTO_PATTERN, 4},
        {KEY_CAMERA, ENTRY_CAMERA, "摄像机", "4213", "421", GUI_MSG_KEY_CHANGE_CAMERA, 421},
    };
    for (const Case &c : cases) {
        key(c.key);
        EXPECT_EQ(view->entryMode(), c.mode) << c.caption;
        EXPECT_EQ(text("function"), zh(c.caption));
        EXPECT_TRUE(shown("function"));
        EXPECT_FALSE(shown("funvalue")) << "shown with the first digit";
        type(c.typed);
        EXPECT_EQ(text("funvalue"), c.shown) << c.caption;
        EXPECT_TRUE(shown("funvalue"));
        saveOverlayScreenshot(view.get(), QStringLiteral("liveview_entry_%1").arg(c.mode));
        key(KEY_CONFIRM);
        expectRequests(sent(), {{c.request, int32Bytes(c.number)}}, c.caption);
        EXPECT_EQ(view->entryMode(), ENTRY_IDLE);
        EXPECT_FALSE(shown("function"));
        EXPECT_FALSE(shown("funvalue"));
        if (c.mode == ENTRY_CAMERA)
            makeReady(421, "10.0.0.42");
    }
}

TEST_F(LiveViewEntries, ADigitThatWouldLeaveTheRangeIsRefused)
{
    // Typed digit by digit, as a fourth digit is refused: what the entry shows can
    // always be confirmed, and the confirm sends it.
    struct Case {
        int key;
        const char *typed;
        const char *shown; // "": nothing to confirm, the entry stays open
        int request;
    } cases[] = {
        {KEY_SET_PRESET, "300", "30", GUI_MSG_KEY_SET_PRESET},
        {KEY_SET_PRESET, "2569", "25", GUI_MSG_KEY_SET_PRESET},
        {KEY_SET_PRESET, "0", "", GUI_MSG_KEY_SET_PRESET},
        {KEY_CALL_PRESET, "0070", "70", GUI_MSG_KEY_GOTO_PRESET},
        {KEY_CALL_PRESET, "", "", GUI_MSG_KEY_GOTO_PRESET},
        {KEY_CALL_TOUR, "9", "", GUI_MSG_KEY_GOTO_CRUISE},
        {KEY_CALL_TOUR, "094", "4", GUI_MSG_KEY_GOTO_CRUISE},
        {KEY_CALL_PATTERN, "52", "2", GUI_MSG_KEY_GOTO_PATTERN},
        {KEY_SET_PATTERN, "0", "", GUI_MSG_KEY_SET_PATTERN_START},
        {KEY_CAMERA, "000", "", GUI_MSG_KEY_CHANGE_CAMERA},
        {KEY_CAMERA, "0999", "999", GUI_MSG_KEY_CHANGE_CAMERA},
    };
    for (const Case &c : cases) {
        std::string what = std::to_string(c.key) + " \"" + c.typed + "\"";
        key(c.key);
        int mode = view->entryMode();
        type(c.typed);
        EXPECT_EQ(text("funvalue"), c.shown) << what;
        key(KEY_CONFIRM);
        if (!*c.shown) {
            expectRequests(sent(), {}, what);
            EXPECT_EQ(view->entryMode(), mode) << what;
            key(KEY_DELETE); // at the start: closes the entry
            EXPECT_EQ(view->entryMode(), ENTRY_IDLE) << what;
            continue;
        }
        int number = std::atoi(c.shown);
        expectRequests(sent(), {{c.request, int32Bytes(number)}}, what);
        if (view->entryMode() == ENTRY_PATTERN_RECORDING) {
            key(KEY_CONFIRM);
            sent();
        }
        EXPECT_EQ(view->entryMode(), ENTRY_IDLE) << what;
        if (c.request == GUI_MSG_KEY_CHANGE_CAMERA)
            makeReady(number, "10.0.0.1");
    }
}

TEST_F(LiveViewEntries, DigitsDeleteAndConfirmOutsideAnEntry)
{
    type("12");
    EXPECT_FALSE(shown("funvalue")) << "no entry open";
    EXPECT_EQ(text("funvalue"), "");
    key(KEY_CONFIRM);
    expectRequests(sent(), {}, "confirm with no entry");

    // The first delete removes the 5 and leaves the entry open with an empty text; the second one
    // finds nothing to remove and closes it.
    key(KEY_SET_PRESET);
    type("5");
    key(KEY_DELETE);
    EXPECT_EQ(text("funvalue"), "");
    EXPECT_EQ(view->entryMode(), ENTRY_SET_PRESET);
    key(KEY_DELETE);
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE) << "delete at the start closes the entry";
    EXPECT_FALSE(shown("function"));

    // The zoom keys clear what was typed; the entry stays open.
    key(KEY_CALL_PRESET);
    type("9");
    // The zoom key does two things at once here: it empties the typed number and still sends its
    // own request to the core.
    key(KEY_ZOOM_PLUS);
    EXPECT_EQ(text("funvalue"), "");
    EXPECT_EQ(view->entryMode(), ENTRY_CALL_PRESET);
    expectRequests(sent(), {{GUI_MSG_KEY_ZOOM_PLUS, ""}}, "zoom");
}

TEST_F(LiveViewEntries, ATourOfThreeSpotsGoesOutWithEverySpotItSaved)
{
    // The tour key opens an entry for the tour's number first. Confirming the 2 replaces that
    // entry with the spot form, filled with speed 8 and time 15.
    keys({KEY_SET_TOUR});
    EXPECT_EQ(text("function"), zh("设巡航"));
    type("2");
    key(KEY_CONFIRM);
    EXPECT_EQ(view->entryMode(), ENTRY_TOUR_SPOT);
    EXPECT_FALSE(shown("function"));
    EXPECT_FALSE(shown("funvalue"));
    EXPECT_EQ(text("presetpoint"), zh("预置点1:"));
    EXPECT_EQ(text("presetnum"), "");
    EXPECT_EQ(text("presetspeed"), zh("速度:"));
    EXPECT_EQ(text("speedvalue"), "8");
    EXPECT_EQ(text("presettime"), zh("时间:"));
    EXPECT_EQ(text("timevalue"), "15");
    EXPECT_EQ(focused(), field("presetnum"));
    saveOverlayScreenshot(view.get(), QStringLiteral("liveview_entry_5_tour_form"));

    // Neither moving on nor finishing is possible without a preset number, although speed and time
    // already hold valid values.
    key(KEY_CONFIRM);
    EXPECT_EQ(text("presetpoint"), zh("预置点1:")) << "no preset number: no next spot";
    key(KEY_SET_TOUR);
    expectRequests(sent(), {}, "finish without a preset number");

    // Spot 1 takes the speed and time offered by the form, so its saved values below are 8 and 15.
    type("5");
    key(KEY_CONFIRM);
    EXPECT_EQ(text("presetpoint"), zh("预置点2:"));
    EXPECT_EQ(text("presetnum"), "");
    type("17");
    // The speed field emptied: the spot takes 8; the time field emptied: 15.
    key(KEY_JOYSTICK_RIGHT);
    EXPECT_EQ(focused(), field("speedvalue"));
    key(KEY_DELETE);
    EXPECT_EQ(text("speedvalue"), "");
    // The joystick has to come back to the centre before it can move the focus again, so each
    // further step in this test is preceded by a centre key.
    key(KEY_JOYSTICK_CENTRE);
    key(KEY_JOYSTICK_RIGHT);
    keys({KEY_DELETE, KEY_DELETE});
    EXPECT_EQ(text("timevalue"), "");
    key(KEY_CONFIRM);
    EXPECT_EQ(text("presetpoint"), zh("预置点3:"));
    // These digits reach the preset number although the time field had the focus in spot 2: the
    // confirm moved the focus back to the first field. The joystick still counts as held to the
    // right until the centre key that follows.
    type("220");
    key(KEY_JOYSTICK_CENTRE);
    key(KEY_JOYSTICK_LEFT);
    EXPECT_EQ(focused(), field("timevalue")) << "left from the first field wraps to the last";
    keys({KEY_DELETE, KEY_DELETE});
    type("3");
    key(KEY_JOYSTICK_CENTRE);
    key(KEY_JOYSTICK_LEFT);
    keys({KEY_DELETE});
    type("10");
    EXPECT_EQ(text("speedvalue"), "10");
    expectRequests(sent(), {}, "the joystick moves the focus in the tour form");
    // Finishing also saves the spot that is on the form. Two confirms and this key therefore make
    // the three spots counted below.
    key(KEY_SET_TOUR);

    std::vector<GuiWireMessage> requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header.type, GUI_MSG_KEY_SET_CRUISE);
    EXPECT_EQ(requests[0].header.len, 1692);
    OnvifPresetTour tour = tourOf(requests[0]);
    EXPECT_EQ(tour.num, 2);
    EXPECT_EQ(tour.presetNumInTour, 3);
    EXPECT_STREQ(tour.spots[0].presetToken, "5");
    EXPECT_EQ(tour.spots[0].speed, 8.0f);
    EXPECT_EQ(tour.spots[0].stayTime, 15);
    EXPECT_STREQ(tour.spots[1].presetToken, "17");
    // Both fields were empty when spot 2 was confirmed, so 8 and 15 are the values put in for
    // empty texts and not something typed.
    EXPECT_EQ(tour.spots[1].speed, 8.0f);
    EXPECT_EQ(tour.spots[1].stayTime, 15);
    EXPECT_STREQ(tour.spots[2].presetToken, "220");
    EXPECT_EQ(tour.spots[2].speed, 10.0f);
    EXPECT_EQ(tour.spots[2].stayTime, 3);
    // An all-zero record to compare with: the spots from index 3 on must go out as zero bytes,
    // with nothing left over in them.
    OnvifPresetTour rest;
    std::memset(&rest, 0, sizeof rest);
    EXPECT_EQ(std::memcmp(&tour.spots[3], &rest.spots[3], sizeof(PresetTourSpot) * (GUI_TOUR_MAX_SPOTS - 3)), 0);
    // One comparison covers the name and the token together, which relies on tourToken following
    // tourName directly in the record.
    EXPECT_EQ(std::memcmp(tour.tourName, rest.tourName, sizeof tour.tourName + sizeof tour.tourToken), 0);
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE);
    EXPECT_FALSE(shown("presetpoint"));
    EXPECT_FALSE(shown("presetnum"));
}

TEST_F(LiveViewEntries, TheTourFormStaysOnItsEighthSpot)
{
    keys({KEY_SET_TOUR, digitKey(1), KEY_CONFIRM});
    for (int spot = 1; spot <= 8; ++spot) {
        type(std::to_string(spot * 10).c_str());
        key(KEY_CONFIRM);
    }
    EXPECT_EQ(text("presetpoint"), zh("预置点8:"));
    EXPECT_EQ(text("presetnum"), "80") << "the last spot stays on the form";
    keys({KEY_DELETE, KEY_DELETE});
    type("99");
    key(KEY_CONFIRM);
    EXPECT_EQ(text("presetpoint"), zh("预置点8:"));
    key(KEY_SET_TOUR);
    OnvifPresetTour tour = sentTour();
    EXPECT_EQ(tour.presetNumInTour, 8);
    EXPECT_STREQ(tour.spots[6].presetToken, "70");
    EXPECT_STREQ(tour.spots[7].presetToken, "99") << "spot 8 was saved over each time";
    EXPECT_STREQ(tour.spots[8].presetToken, "");
}

TEST_F(LiveViewEntries, TheTourFieldsAreCheckedAgainstTheirRanges)
{
    keys({KEY_SET_TOUR, digitKey(4), KEY_CONFIRM});
    struct Case {
        const char *presetnum, *speedvalue, *timevalue;
    } refused[] = {{"300", "8", "15"}, {"0", "8", "15"}, {"5", "99", "15"}, {"5", "0", "15"}, {"5", "8", "99"},
                   {"5", "8", "0"}};
    for (const Case &c : refused) {
        field("presetnum")->setText(QString::fromLatin1(c.presetnum));
        field("speedvalue")->setText(QString::fromLatin1(c.speedvalue));
        field("timevalue")->setText(QString::fromLatin1(c.timevalue));
        key(KEY_CONFIRM);
        key(KEY_SET_TOUR);
        EXPECT_EQ(text("presetpoint"), zh("预置点1:")) << c.presetnum << " " << c.speedvalue << " " << c.timevalue;
        expectRequests(sent(), {}, c.presetnum);
    }
    // A text longer than a token holds goes out cut to 31 bytes and its terminator.
    field("timevalue")->setText(QStringLiteral("15"));
    field("speedvalue")->setText(QStringLiteral("5"));
    field("presetnum")->setText(QString(35, QLatin1Char('0')) + QStringLiteral("1"));
    key(KEY_SET_TOUR);
    OnvifPresetTour tour = sentTour();
    EXPECT_EQ(std::string(tour.spots[0].presetToken, sizeof tour.spots[0].presetToken),
              std::string(31, '0') + std::string(1, '\0'));
    EXPECT_EQ(tour.spots[0].speed, 5.0f);
}

TEST_F(LiveViewEntries, TheTourFieldsRefuseADigitThatWouldLeaveTheirRange)
{
    keys({KEY_SET_TOUR, digitKey(4), KEY_CONFIRM});
    struct Case {
        const char *name;
        const char *typed;
        const char *shown;
    } cases[] = {
        {"presetnum", "897", "89"}, {"presetnum", "0", ""},   {"presetnum", "2221", "22"},
        {"speedvalue", "83", "8"},  {"speedvalue", "011", "1"}, {"speedvalue", "10", "10"},
        {"timevalue", "16", "1"},   {"timevalue", "0", ""},   {"timevalue", "159", "15"},
    };
    for (const Case &c : cases) {
        std::string what = std::string(c.name) + " \"" + c.typed + "\"";
        field(c.name)->setFocus();
        field(c.name)->clear();
        type(c.typed);
        EXPECT_EQ(text(c.name), c.shown) << what;
    }
    // What the form shows is saved as it stands.
    field("presetnum")->setFocus();
    field("presetnum")->clear();
    type("897");
    field("timevalue")->setFocus();
    field("timevalue")->clear();
    type("16");
    key(KEY_SET_TOUR);
    OnvifPresetTour tour = sentTour();
    EXPECT_EQ(tour.presetNumInTour, 1);
    EXPECT_STREQ(tour.spots[0].presetToken, "89");
    EXPECT_EQ(tour.spots[0].speed, 10.0f);
    EXPECT_EQ(tour.spots[0].stayTime, 1);
}

TEST_F(LiveViewEntries, TheJoystickMovesTheTourFocusOneFieldPerDeflection)
{
    keys({KEY_SET_TOUR, digitKey(1), KEY_CONFIRM});
    // With a speed of 3 on both axes, a joystick request that got out of the form by mistake would
    // not be hidden by a zero speed.
    view->dealspeed(3, 3);
    keys({KEY_JOYSTICK_RIGHT, KEY_JOYSTICK_RIGHT});
    EXPECT_EQ(focused(), field("speedvalue")) << "twice without centring: one step";
    // Starting on the speed field, the first step goes to the time field and the second wraps
    // round to the preset number.
    keys({KEY_JOYSTICK_CENTRE, KEY_JOYSTICK_RIGHT, KEY_JOYSTICK_CENTRE, KEY_JOYSTICK_RIGHT});
    EXPECT_EQ(focused(), field("presetnum")) << "right from the last field wraps to the first";
    keys({KEY_JOYSTICK_UP, 53, 54, 55, 56, 57, KEY_JOYSTICK_CENTRE});
    expectRequests(sent(), {}, "no joystick request in the tour form");
    EXPECT_EQ(focused(), field("presetnum"));
    // Digits go to the focused field, delete edits it.
    type("12");
    // The joystick was centred above, so this is one step to the speed field. The delete removes
    // the offered 8 and the 6 takes its place, while the preset number keeps its 12.
    keys({KEY_JOYSTICK_RIGHT, KEY_DELETE});
    type("6");
    EXPECT_EQ(text("presetnum"), "12");
    EXPECT_EQ(text("speedvalue"), "6");
    EXPECT_EQ(text("funvalue"), "");
    // Busy: the entry keys, the menu keys but key 6, previous and next are refused.
    for (int refused : {KEY_SET_PRESET, KEY_CALL_PRESET, KEY_CALL_TOUR, KEY_SET_PATTERN, KEY_CALL_PATTERN,
                        KEY_SET_HOME, KEY_CALL_HOME, KEY_CAMERA, KEY_PREVIOUS, KEY_NEXT, KEY_MENU, KEY_SEARCH_MENU}) {
        key(refused);
        EXPECT_EQ(view->entryMode(), ENTRY_TOUR_SPOT) << refused;
    }
    expectRequests(sent(), {}, "busy");
    EXPECT_TRUE(view->isVisible());
}

TEST_F(LiveViewEntries, ACancelledTourSendsNothingAndTheNextStartsEmpty)
{
    key(KEY_CANCEL);
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE) << "cancel outside the tour form does nothing";
    keys({KEY_SET_TOUR, digitKey(1), KEY_CONFIRM});
    type("5");
    keys({KEY_CONFIRM, digitKey(6), KEY_CONFIRM});
    key(KEY_CANCEL);
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE);
    EXPECT_FALSE(shown("presetpoint"));
    expectRequests(sent(), {}, "cancelled");
    keys({KEY_SET_TOUR, digitKey(2), KEY_CONFIRM, digitKey(7), KEY_SET_TOUR});
    OnvifPresetTour tour = sentTour();
    EXPECT_EQ(tour.num, 2);
    EXPECT_EQ(tour.presetNumInTour, 1);
    EXPECT_STREQ(tour.spots[0].presetToken, "7");
    EXPECT_STREQ(tour.spots[1].presetToken, "") << "nothing of the cancelled tour";
}

TEST_F(LiveViewEntries, ATourThatCannotGoOutStaysInTheForm)
{
    keys({KEY_SET_TOUR, digitKey(3), KEY_CONFIRM, digitKey(9)});
    core.reset();
    key(KEY_SET_TOUR);
    EXPECT_EQ(view->entryMode(), ENTRY_TOUR_SPOT);
    EXPECT_EQ(text("presetnum"), "9");
    core = std::make_unique<CoreDouble>();
    key(KEY_SET_TOUR);
    EXPECT_EQ(sentTour().num, 3);
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE);
}

TEST_F(LiveViewEntries, APatternIsRecordedBetweenItsStartAndItsStop)
{
    keys({KEY_SET_PATTERN, digitKey(2), KEY_CONFIRM});
    expectRequests(sent(), {{GUI_MSG_KEY_SET_PATTERN_START, int32Bytes(2)}}, "start");
    EXPECT_EQ(view->entryMode(), ENTRY_PATTERN_RECORDING);
    EXPECT_EQ(text("funvalue"), zh("设扫描中"));
    EXPECT_TRUE(shown("funvalue"));
    EXPECT_FALSE(shown("function"));
    saveOverlayScreenshot(view.get(), QStringLiteral("liveview_entry_9_pattern_recording"));
    // Digits and the busy keys do nothing; the camera keys work.
    type("5");
    keys({KEY_SET_PRESET, KEY_SET_TOUR, KEY_CAMERA, KEY_NEXT, KEY_MENU});
    EXPECT_EQ(view->entryMode(), ENTRY_PATTERN_RECORDING);
    EXPECT_EQ(text("funvalue"), zh("设扫描中"));
    // These speeds travel with the joystick requests: the move to the right and the stop both
    // carry 4 and 0.
    view->dealspeed(4, 0);
    keys({KEY_JOYSTICK_RIGHT, KEY_JOYSTICK_CENTRE, KEY_FOCUS_PLUS});
    expectRequests(sent(),
                   {{GUI_MSG_KEY_PTZ_RIGHT, joystickBytes(4, 0)},
                    {GUI_MSG_KEY_PTZ_STOP, joystickBytes(4, 0)},
                    {GUI_MSG_KEY_FOCUS_PLUS, ""}},
                   "while recording");
    // The caption has taken the place of the typed number in funvalue, so the 2 in the stop
    // request must come from the number kept at the start and not from the text.
    key(KEY_CONFIRM);
    expectRequests(sent(), {{GUI_MSG_KEY_SET_PATTERN_STOP, int32Bytes(2)}}, "stop");
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE);
    EXPECT_FALSE(shown("funvalue"));
}

TEST_F(LiveViewEntries, EveryWayOutOfARecordingStopsThePatternThatWasStarted)
{
    // The last row needs five deletes because the caption has four characters: four empty it, and
    // the fifth, on the empty text, closes the entry and so ends the recording.
    struct Case {
        const char *way;
        std::vector<int> keys;
        std::vector<ExpectedRequest> after; // after the stop
    } cases[] = {
        {"pan/tilt speed", {KEY_PT_SPEED_PLUS}, {{GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(5)}}},
        {"zoom speed", {KEY_ZOOM_SPEED_MINUS}, {{GUI_MSG_KEY_ZOOM_SPEED_MINUS, int32Bytes(3)}}},
        {"caption deleted away", {KEY_DELETE, KEY_DELETE, KEY_DELETE, KEY_DELETE, KEY_DELETE}, {}},
    };
    int pattern = 1;
    for (const Case &c : cases) {
        // A new view for each row puts both speed grades back to 4, which is why the table expects
        // 5 after a plus and 3 after a minus.
        makeView();
        makeReady(3, "10.0.0.3");
        keys({KEY_SET_PATTERN, digitKey(pattern), KEY_CONFIRM});
        sent();
        for (int value : c.keys)
            key(value);
        // The stop has to come before the request of the key that caused it.
        std::vector<ExpectedRequest> expected = {{GUI_MSG_KEY_SET_PATTERN_STOP, int32Bytes(pattern)}};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        expectRequests(sent(), expected, c.way);
        EXPECT_EQ(view->entryMode(), ENTRY_IDLE) << c.way;
        // Each row records a different pattern, so a stop that carried the number of an earlier
        // row would be noticed.
        ++pattern;
    }
    // Deleting is refused while no camera is connected; the confirm still stops.
    keys({KEY_SET_PATTERN, digitKey(4), KEY_CONFIRM});
    notify(GUI_NOTIFY_TYPE_CONNECT_FAILED);
    sent();
    // The same five deletes closed the recording in the last row of the table; here they leave it
    // open.
    keys({KEY_DELETE, KEY_DELETE, KEY_DELETE, KEY_DELETE, KEY_DELETE});
    EXPECT_EQ(view->entryMode(), ENTRY_PATTERN_RECORDING);
    key(KEY_CONFIRM);
    expectRequests(sent(), {{GUI_MSG_KEY_SET_PATTERN_STOP, int32Bytes(4)}}, "confirm while not ready");
}

TEST_F(LiveViewEntries, NoStopForAPatternWhoseStartDidNotGoOut)
{
    // Pattern 2 is started and stopped normally first, so that there is an old number which a
    // later stop could wrongly repeat.
    keys({KEY_SET_PATTERN, digitKey(2), KEY_CONFIRM, KEY_CONFIRM});
    expectRequests(sent(),
                   {{GUI_MSG_KEY_SET_PATTERN_START, int32Bytes(2)}, {GUI_MSG_KEY_SET_PATTERN_STOP, int32Bytes(2)}},
                   "pattern 2");
    // With the core gone the start request for pattern 3 is lost, yet the view goes into recording
    // mode all the same. The confirm then only closes that mode.
    core.reset();
    keys({KEY_SET_PATTERN, digitKey(3), KEY_CONFIRM});
    EXPECT_EQ(view->entryMode(), ENTRY_PATTERN_RECORDING);
    core = std::make_unique<CoreDouble>();
    key(KEY_CONFIRM);
    expectRequests(sent(), {}, "no stop for pattern 3, and none for pattern 2 again");
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE);
}

TEST_F(LiveViewEntries, SpeedGradesStayWithinOneToEightAndShowForASecond)
{
    // The grade starts at 4, so five presses ask for 5, 6, 7, 8 and 8: at the limit the key still
    // sends its request, with the grade unchanged.
    keys({KEY_PT_SPEED_PLUS, KEY_PT_SPEED_PLUS, KEY_PT_SPEED_PLUS, KEY_PT_SPEED_PLUS, KEY_PT_SPEED_PLUS});
    expectRequests(sent(),
                   {{GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(5)},
                    {GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(6)},
                    {GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(7)},
                    {GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(8)},
                    {GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(8)}},
                   "pan/tilt up");
    EXPECT_EQ(text("function"), zh("PT速度"));
    EXPECT_EQ(text("funvalue"), "8");
    EXPECT_TRUE(shown("function"));
    EXPECT_TRUE(shown("funvalue"));
    auto *hide = view->findChild<QTimer *>(QStringLiteral("funvalueHideTimer"));
    EXPECT_TRUE(hide->isActive());
    EXPECT_TRUE(hide->isSingleShot());
    EXPECT_EQ(hide->interval(), 1000);
    saveOverlayScreenshot(view.get(), QStringLiteral("liveview_speed_grade"));
    // Restarting with 0 saves the test the one-second wait. This also overwrites the interval, so
    // the check for 1000 has to come before it.
    hide->start(0);
    ASSERT_TRUE(processEventsUntil([&] { return !hide->isActive(); }));
    EXPECT_FALSE(shown("function"));
    EXPECT_FALSE(shown("funvalue"));

    std::vector<ExpectedRequest> down;
    // The zoom grade is counted apart from the pan/tilt grade: it goes down from its own 4,
    // although the other one stands at 8, and stays at 1 on the last press.
    for (int grade : {3, 2, 1, 1}) {
        key(KEY_ZOOM_SPEED_MINUS);
        down.push_back({GUI_MSG_KEY_ZOOM_SPEED_MINUS, int32Bytes(grade)});
    }
    for (int grade : {2, 3}) {
        key(KEY_ZOOM_SPEED_PLUS);
        down.push_back({GUI_MSG_KEY_ZOOM_SPEED_PLUS, int32Bytes(grade)});
    }
    key(KEY_PT_SPEED_MINUS);
    down.push_back({GUI_MSG_KEY_PT_SPEED_MINUS, int32Bytes(7)});
    expectRequests(sent(), down, "zoom down and up, pan/tilt down");
    EXPECT_EQ(text("function"), zh("PT速度"));
    EXPECT_EQ(text("funvalue"), "7");

    // A grade key closes an open entry and the tour form.
    keys({KEY_SET_TOUR, digitKey(1), KEY_CONFIRM, digitKey(5), KEY_PT_SPEED_PLUS});
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE);
    EXPECT_FALSE(shown("presetnum"));
    EXPECT_EQ(text("funvalue"), "8");
}
