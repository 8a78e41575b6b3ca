/*
 * Shows a borderless splash with a running animation, and a single-shot timer ends it by putting
 * the keyboard window on screen and closing the splash.
 */
#include "startuidlg.h"

#include "keyboard.h"
#include "ui_startuidlg.h"

#include <QMovie>
#include <QPainter>
#include <QTimer>

startUiDlg::startUiDlg(QWidget *parent) : QDialog(parent), ui(new Ui::startUiDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui->loadingText->setStyleSheet(QStringLiteral("font-size: 16px; color: #ffffff; text-align: center"));
    // Right-aligned up to the animation: the text is wider in some languages.
    ui->loadingText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->loadingText->setText(tr("正在初始化..."));
    auto *movie = new QMovie(QStringLiteral(":/static/images/loading.gif"), QByteArray(), this);
    ui->loadingImg->setMovie(movie);
    movie->start();
    QTimer::singleShot(KEYBOARD_DELAY_MS, Qt::PreciseTimer, this, &startUiDlg::initLogin);
}

startUiDlg::~startUiDlg()
{
    delete mKeyboard;
    delete ui;
}

void startUiDlg::initLogin()
{
    // This slot is public and may run again, so the check reuses the first keyboard; a second
    // allocation would leak it, as the destructor frees just one.
    if (!mKeyboard)
        mKeyboard = new keyBoard;
    mKeyboard->show();
    close();
}

void startUiDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/static/images/start_ui.jpg")));
}
