// The checks a page makes on what was typed before it sends anything: kbd_core stores
// a camera or a network setting only when its addresses are dotted IPv4 addresses as
// inet_pton reads them (no leading zeros, no spaces), so the pages ask the same.
#pragma once

#include <QString>

class QLabel;
class QLineEdit;

bool isDottedIpv4(const QString &text);
// A camera's port: 1 to 65535; `port` gets the number when it is one.
bool isCameraPort(const QString &text, int *port = nullptr);

// A camera's address, port and user name on a page's form: each refused field shows
// its warning (the page's own texts, from its translation context), a field that
// passes has its warning cleared and hidden. True when the field passes.
bool checkCameraAddress(const char *context, QLineEdit *text, QLabel *warning);
bool checkCameraPort(const char *context, QLineEdit *text, QLabel *warning);
bool checkCameraUsername(const char *context, QLineEdit *text, QLabel *warning);
