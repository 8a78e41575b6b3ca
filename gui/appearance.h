// The look the program gives the whole application at start-up: the compiled-in
// style sheet and the CJK font.
#pragma once

class QApplication;
class QWidget;

// Sets ":/static/css/style.qss" (up to a NUL byte, as Latin-1) as the application's
// style sheet; without the resource the default look stays.
void applyStyleSheet(QApplication &app);
// "ttf-wqy-microhei", 10 points.
void applyApplicationFont(QApplication &app);
// An absolute letter spacing, in pixels, on a copy of the widget's font.
void setLetterSpacing(QWidget *widget, double pixels);
