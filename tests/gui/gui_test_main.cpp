// The main of kbd_gui's in-process tests: one application object on the offscreen
// platform for every test of the program, with the program's own look.
#include "appearance.h"
#include "kbd_gui_process.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    setGuiTestEnvironment();
    QApplication app(argc, argv);
    applyStyleSheet(app);
    applyApplicationFont(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
