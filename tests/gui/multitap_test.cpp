// Multi-tap text entry: key sequences and the text they make, the one-second period
// that ends a character, and what ends a cycle early (another key, another field, a
// delete).
#include "gui_test_support.h"
#include "multitapentry.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Two fields side by side, as on a page; keys go to the one that is current.
struct Fields {
    QLineEdit first, second;
    QLineEdit *current = &first;
};

// A sequence, one character per step: '1' to '9' and '0' the keys, '.' the point key,
// '|' the end of the period (the timer's expiry), '<' the delete key, '>' the next
// field (the second one).
void type(MultiTapEntry &entry, Fields &fields, const std::string &sequence, const MultiTapField &rule)
{
    for (char step : sequence) {
        if (step == '|')
            entry.initNumkeyTimer();
        else if (step == '<')
            MultiTapEntry::numkeyDelete(fields.current);
        else if (step == '>')
            fields.current = &fields.second;
        else
            entry.numkeyPressed(step == '.' ? int(MultiTapEntry::KEY_POINT) : step - '0', fields.current, rule);
    }
}

struct Case {
    const char *sequence;
    MultiTapField rule;
    const char *first;
    const char *second;
    const char *start = ""; // what both fields hold before
};

} // namespace

TEST(MultiTap, KeySequencesAndTheTextTheyMake)
{
    using namespace MultiTapFields;
    const Case cases[] = {
        {"2", password, "2", ""},
        {"22", password, "a", ""},
        {"222", password, "b", ""},
        {"2222222", password, "C", ""},
        {"22222222", password, "2", ""},  // the eighth press: the digit again
        {"222222222", password, "a", ""}, // and on round the cycle
        {"111111111111111111", password, "?", ""},
        {"1111111111111111111", password, "1", ""},
        {"11", password, "~", ""},
        {"33", password, "d", ""},
        {"4444", password, "i", ""},
        {"55555", password, "J", ""},
        {"666666", password, "N", ""},
        {"77777", password, "s", ""},
        {"777777777", password, "S", ""},
        {"8888888", password, "V", ""},
        {"99999", password, "z", ""},
        {"999999999", password, "Z", ""},
        {"2|2", password, "22", ""}, // the period ended: a new character
        {"22|22", password, "aa", ""},
        {"23", password, "23", ""}, // another key: a new character
        {"2233", password, "ad", ""},
        {"202", password, "202", ""}, // 0 ends the cycle too
        {"2.2", password, "2.2", ""},
        {"00", password, "00", ""},
        {"..", password, "..", ""},
        {"44<4", password, "4", ""},         // the delete took "g": the next press is a new "4"
        {"222<2", password, "x2", "x", "x"}, // not a "c" in place of the "x"
        {"2>2", password, "q2", "q2", "q"},  // another field: a new character there
        {"22>22", password, "qa", "qa", "q"},
        {"1", userName, "1", ""}, // key 1 does not cycle in a user name
        {"11", userName, "11", ""},
        {"22", userName, "a", ""},
        {"1.", userName, "1.", ""},
        {"2222", digits, "2222", ""}, // an address takes digits only
        {"1.0", digits, "1.0", ""},
        {"12.3", port, "123", ""},          // a port takes no point
        {"2", password, "ab2", "ab", "ab"}, // inserted at the cursor
    };
    for (const Case &c : cases) {
        Fields fields;
        fields.first.setText(QString::fromLatin1(c.start));
        fields.second.setText(QString::fromLatin1(c.start));
        MultiTapEntry entry("netInfoDlg", nullptr);
        type(entry, fields, c.sequence, c.rule);
        EXPECT_EQ(fields.first.text(), QString::fromLatin1(c.first)) << c.sequence << " from \"" << c.start << "\"";
        EXPECT_EQ(fields.second.text(), QString::fromLatin1(c.second)) << c.sequence << " from \"" << c.start << "\"";
    }
}

TEST(MultiTap, OneSecondAfterThePressTheCharacterIsFixed)
{
    MultiTapEntry entry("netInfoDlg", nullptr);
    QLineEdit field;
    entry.numkeyPressed(2, &field, MultiTapFields::password);
    EXPECT_TRUE(entry.numkeyTimer().isActive());
    EXPECT_EQ(entry.numkeyTimer().interval(), 1000);
    EXPECT_EQ(entry.keycount(), 1);

    // Within the period the same key steps on; each press starts the period again.
    processEventsFor(600);
    entry.numkeyPressed(2, &field, MultiTapFields::password);
    processEventsFor(600);
    entry.numkeyPressed(2, &field, MultiTapFields::password);
    EXPECT_EQ(field.text(), QStringLiteral("b")) << "1.2 s after the first press, 0.6 s after the last";

    // A pause of a little more than a second fixes it.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(processEventsUntil([&] { return !entry.numkeyTimer().isActive(); }, 3000));
    EXPECT_GE(clock.elapsed(), 550);
    EXPECT_EQ(entry.keycount(), 0);
    EXPECT_EQ(entry.previousKey(), 2) << "the expiry leaves the previous key";
    entry.numkeyPressed(2, &field, MultiTapFields::password);
    EXPECT_EQ(field.text(), QStringLiteral("b2"));
}

TEST(MultiTap, ZeroAndPointLeaveThePeriodRunning)
{
    MultiTapEntry entry("netInfoDlg", nullptr);
    QLineEdit field;
    entry.numkeyPressed(2, &field, MultiTapFields::password);
    entry.numkeyPressed(0, &field, MultiTapFields::password);
    entry.numkeyPressed(MultiTapEntry::KEY_POINT, &field, MultiTapFields::password);
    EXPECT_TRUE(entry.numkeyTimer().isActive());
    EXPECT_EQ(entry.keycount(), 1);
    EXPECT_EQ(entry.previousKey(), int(MultiTapEntry::KEY_POINT));
    ASSERT_TRUE(processEventsUntil([&] { return !entry.numkeyTimer().isActive(); }, 3000)) << "expires on time";
    EXPECT_EQ(entry.keycount(), 0);
    EXPECT_EQ(field.text(), QStringLiteral("20."));
}

TEST(MultiTap, AStepInPlaceAndTheDeleteKeyAtTheEdges)
{
    struct Step {
        const char *text;
        int cursor;
        int keycount;
        const char *after;
    } steps[] = {
        {"xyz", 0, 2, "ayz"},                         // at the start of a non-empty field: the first character goes
        {"", 0, 2, "a"},                              // an empty field: simply inserted
        {"xyz", 3, 3, "xyb"},  {"xyz", 1, 1, "x2yz"}, // press 1 inserts
        {"xyz", 1, -1, "xyz"},                        // a negative count does nothing
        {"xyz", 3, 7, "xyC"},                         // phase 0: the last character
        {"xyz", 3, 14, "xyC"},
    };
    MultiTapEntry entry("netInfoDlg", nullptr);
    for (const Step &step : steps) {
        QLineEdit field(QString::fromLatin1(step.text));
        field.setCursorPosition(step.cursor);
        entry.delNumber(2, step.keycount, &field);
        EXPECT_EQ(field.text(), QString::fromLatin1(step.after))
            << step.text << " " << step.cursor << " " << step.keycount;
    }

    QLineEdit field(QStringLiteral("abc"));
    field.setCursorPosition(0);
    MultiTapEntry::numkeyDelete(&field);
    EXPECT_EQ(field.text(), QStringLiteral("bc")) << "at the start the first character goes";
    field.setCursorPosition(2);
    MultiTapEntry::numkeyDelete(&field);
    EXPECT_EQ(field.text(), QStringLiteral("b"));
    field.clear();
    MultiTapEntry::numkeyDelete(&field);
    EXPECT_EQ(field.text(), QString());

    entry.reciData(&field, QStringLiteral("admin"));
    EXPECT_EQ(field.text(), QStringLiteral("admin"));
}

TEST(MultiTap, TheKeypadEventsOfEachKey)
{
    const int types[] = {322, 275, 276, 277, 291, 292, 293, 307, 308, 309, 323};
    for (int key = 0; key <= MultiTapEntry::KEY_POINT; ++key)
        EXPECT_EQ(MultiTapEntry::keyOfEvent(types[key]), key);
    for (int other : {274, 310, 324, 512, 327})
        EXPECT_EQ(MultiTapEntry::keyOfEvent(other), int(MultiTapEntry::KEY_NONE)) << other;
    EXPECT_TRUE(MultiTapEntry::isDeleteEvent(310));
}
