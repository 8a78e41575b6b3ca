#include "entrychecks.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <arpa/inet.h>

namespace {

// A page looks the warnings up under its own name, and the pages word some of them
// differently: the texts below are marked for the device list page, these for the
// manual add page.
[[maybe_unused]] const char *const manualAddWarnings[] = {
    QT_TRANSLATE_NOOP("manualAddDlg", "IP地址不能为空!"), QT_TRANSLATE_NOOP("manualAddDlg", "IP地址格式不正确!"),
    QT_TRANSLATE_NOOP("manualAddDlg", "端口不能为空!"),   QT_TRANSLATE_NOOP("manualAddDlg", "端口超出范围!"),
    QT_TRANSLATE_NOOP("manualAddDlg", "用户名不能为空!"),
};

// Shows the refusal, or clears and hides the warning when there is none.
bool warnUnless(const char *context, QLabel *warning, const char *refusal)
{
    if (!refusal) {
        warning->clear();
        warning->hide();
        return true;
    }
    warning->setText(QCoreApplication::translate(context, refusal));
    warning->show();
    return false;
}

} // namespace

bool isDottedIpv4(const QString &text)
{
    in_addr address;
    // inet_pton answers 1 only for a complete address, so "192.168.1" fails; the parsed bytes are
    // not used.
    return inet_pton(AF_INET, text.toLocal8Bit().constData(), &address) == 1;
}

bool isCameraPort(const QString &text, int *port)
{
    bool number = false;
    int value = text.toInt(&number, 10);
    if (!number || value < 1 || value > 65535)
        return false;
    // Written only after the range check, so a refused text such as "65536" leaves the caller's
    // number untouched.
    if (port)
        *port = value;
    return true;
}

bool checkCameraAddress(const char *context, QLineEdit *text, QLabel *warning)
{
    // The macro below only marks the text for extraction; warnUnless looks it up under the
    // caller's context, which needs its own translation.
    const char *refusal = nullptr;
    if (text->text().isEmpty())
        refusal = QT_TRANSLATE_NOOP("deviceListDlg", "IP地址不能为空!");
    else if (!isDottedIpv4(text->text()))
        refusal = QT_TRANSLATE_NOOP("deviceListDlg", "IP地址格式不正确!");
    return warnUnless(context, warning, refusal);
}

bool checkCameraPort(const char *context, QLineEdit *text, QLabel *warning)
{
    const char *refusal = nullptr;
    if (text->text().isEmpty())
        refusal = QT_TRANSLATE_NOOP("deviceListDlg", "端口不能为空!");
    else if (!isCameraPort(text->text()))
        refusal = QT_TRANSLATE_NOOP("deviceListDlg", "端口超出范围!");
    return warnUnless(context, warning, refusal);
}

bool checkCameraUsername(const char *context, QLineEdit *text, QLabel *warning)
{
    return warnUnless(context, warning, text->text().isEmpty() ? QT_TRANSLATE_NOOP("deviceListDlg", "用户名不能为空!")
                                                               : nullptr);
}
