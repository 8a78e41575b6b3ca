// A menu page under test: the menu window with its pages against the core double,
// keys from the feed chosen (queued, or over the keypad's pseudo-terminal), the live
// view's relay, every message box recorded.
#pragma once

#include "core_double.h"
#include "gui_test_support.h"
#include "maindlg.h"
#include "menu_test_support.h"
#include "test_root.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

inline serialport *keypadLinkOf(KeyFeed &)
{
    return nullptr;
}

inline serialport *keypadLinkOf(KeypadKeys &keys)
{
    return keys.link();
}

// A camera record as the wire carries it, each field written at its offset: id 0,
// type 4, address 8 (16 bytes), port 24, user name 28 (32 bytes), password 60 (32 bytes).
inline std::vector<char> deviceRecord(int id, int type, const char *ip, int port, const char *username,
                                      const char *password)
{
    std::vector<char> bytes(92, 0);
    std::memcpy(&bytes[0], &id, 4);
    std::memcpy(&bytes[4], &type, 4);
    std::strncpy(&bytes[8], ip, 15);
    std::memcpy(&bytes[24], &port, 4);
    std::strncpy(&bytes[28], username, 31);
    std::strncpy(&bytes[60], password, 31);
    return bytes;
}

inline std::vector<char> deviceRecords(std::initializer_list<std::vector<char>> records)
{
    std::vector<char> bytes;
    for (const std::vector<char> &record : records)
        bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

// The texts of a table's columns 1 to 4, one line per row ("3 192.168.1.5 80 Onvif"),
// and which rows are ticked, marked red and selected.
struct TableState {
    std::vector<std::string> rows;
    std::vector<int> ticked, marked, selected;
};

inline TableState tableState(QTableWidget *table)
{
    TableState state;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 1; column < table->columnCount(); ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("?"));
        state.rows.push_back(cells.join(QLatin1Char(' ')).toStdString());
        QWidget *cell = table->cellWidget(row, 0);
        QCheckBox *tick = cell ? cell->findChild<QCheckBox *>() : nullptr;
        if (tick && tick->isChecked())
            state.ticked.push_back(row);
        if (cell && cell->styleSheet() == QLatin1String("background:#e20000;"))
            state.marked.push_back(row);
        if (table->selectionModel()->isRowSelected(row, QModelIndex()))
            state.selected.push_back(row);
    }
    return state;
}

template <class Keys> class PageFixture : public ::testing::Test {
protected:
    // A widget of the page under test, else of the menu window.
    template <class Widget = QWidget> Widget *widget(const char *name)
    {
        Widget *found = scope ? scope->findChild<Widget *>(QLatin1String(name)) : nullptr;
        if (!found)
            found = menu.findChild<Widget *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QComboBox *combo(const char *name) { return widget<QComboBox>(name); }
    QPushButton *button(const char *name) { return widget<QPushButton>(name); }
    QLineEdit *lineEdit(const char *name) { return widget<QLineEdit>(name); }
    QLabel *label(const char *name) { return widget<QLabel>(name); }
    // Opens the menu on page n, hands the page the keys with a step to the right and
    // checks that its module and its first field have them.
    void openAndEnter(int page, const char *moudle, const char *firstField)
    {
        menu.gettomod(page);
        ASSERT_TRUE(keys.press("right centre"));
        ASSERT_EQ(customEvent::moudle, QLatin1String(moudle));
        ASSERT_EQ(focusedName(), QLatin1String(firstField));
    }
    // From a widget, a joystick step (the direction and back to the centre), to a widget.
    struct FocusStep {
        const char *from;
        const char *direction;
        const char *to;
    };
    void checkFocusSteps(const std::vector<FocusStep> &steps)
    {
        for (const FocusStep &step : steps) {
            widget(step.from)->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(keys.press(KeyFeed::steps(step.direction)));
            EXPECT_EQ(focusedName(), QLatin1String(step.to)) << step.from << " " << step.direction;
        }
    }
    // The core for the next case: none at all, or the double with `reply` scripted for
    // each of the types.
    void scriptCore(const std::optional<CoreReply> &reply, std::initializer_list<int> types)
    {
        if (!reply) {
            core.reset();
            return;
        }
        if (!core)
            core = std::make_unique<CoreDouble>();
        for (int type : types)
            core->setReply(type, *reply);
    }
    std::vector<GuiWireMessage> requestsOfType(int type)
    {
        std::vector<GuiWireMessage> found;
        for (const GuiWireMessage &request : core->requests()) {
            if (request.header.type == type)
                found.push_back(request);
        }
        return found;
    }

    ProgramStartModules start;
    TestRoot root;
    std::unique_ptr<CoreDouble> core = std::make_unique<CoreDouble>();
    WindowStack windows;
    MessageBoxRecorder boxes;
    Keys keys;
    MainDlg menu;
    LiveViewRelay live{menu, keys, keypadLinkOf(keys)};
    QWidget *scope = nullptr; // the page under test
    // The program has its translator from the start: the Chinese one here.
    bool chinese = (live.setlanguage(0), true);
};
