// A Qt plugin that lets a test look at the windows of the real kbd_gui: loaded through
// QT_QPA_GENERIC_PLUGINS, it listens on the local socket named by KBD_GUI_PROBE_SOCKET.
// A test writes "dump <folder>\n"; the probe answers with one line per label and line
// edit of every window shown ("<window class>/<object name>\t<1 shown, 0 hidden>\t
// <text>") and per cell of its tables ("<window class>/<table>/<row>,<column>"), then
// "end", and leaves a picture of each of those windows in the folder as
// "<window class>.png". It runs on the GUI thread, between the program's events. While
// it is loaded the top window is the active one, as on the device's screen.
#include "window_stack.h"

#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QTableWidget>

namespace {

class GuiProbe : public QObject {
public:
    explicit GuiProbe(const QString &socketPath)
    {
        QLocalServer::removeServer(socketPath);
        connect(&mServer, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *client = mServer.nextPendingConnection()) {
                connect(client, &QLocalSocket::readyRead, this, [this, client] { answer(client); });
                // Gone once the answer is out: deleting it sooner would drop what is unwritten.
                connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            }
        });
        mServer.listen(socketPath);
    }

private:
    void answer(QLocalSocket *client)
    {
        if (!client->canReadLine())
            return;
        QString command = QString::fromUtf8(client->readLine()).trimmed();
        if (!command.startsWith(QLatin1String("dump "))) {
            client->disconnectFromServer();
            return;
        }
        QString folder = command.mid(5);
        QByteArray reply;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            QString name = QString::fromLatin1(window->metaObject()->className());
            window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
            for (QWidget *widget : window->findChildren<QWidget *>()) {
                if (auto *table = qobject_cast<QTableWidget *>(widget)) {
                    reply += tableCells(name, table);
                    continue;
                }
                QString text;
                if (auto *label = qobject_cast<QLabel *>(widget))
                    text = label->text();
                else if (auto *edit = qobject_cast<QLineEdit *>(widget))
                    text = edit->text();
                else
                    continue;
                reply += (name + QLatin1Char('/') + widget->objectName() + QLatin1Char('\t') +
                          QLatin1Char(widget->isVisible() ? '1' : '0') + QLatin1Char('\t') + text + QLatin1Char('\n'))
                             .toUtf8();
            }
        }
        reply += "end\n";
        client->write(reply);
        client->disconnectFromServer();
    }

    static QByteArray tableCells(const QString &window, QTableWidget *table)
    {
        QByteArray lines;
        QLatin1Char shown(table->isVisible() ? '1' : '0');
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                QTableWidgetItem *item = table->item(row, column);
                if (!item)
                    continue;
                lines += (window + QLatin1Char('/') + table->objectName() + QLatin1Char('/') + QString::number(row) +
                          QLatin1Char(',') + QString::number(column) + QLatin1Char('\t') + shown + QLatin1Char('\t') +
                          item->text() + QLatin1Char('\n'))
                             .toUtf8();
            }
        }
        return lines;
    }

    QLocalServer mServer;
    WindowStack mWindows;
};

} // namespace

class GuiProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "gui_probe.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        QString socketPath = qEnvironmentVariable("KBD_GUI_PROBE_SOCKET");
        if (key.compare(QLatin1String("kbdguiprobe"), Qt::CaseInsensitive) != 0 || socketPath.isEmpty())
            return nullptr;
        return new GuiProbe(socketPath);
    }
};

#include "gui_probe_plugin.moc"
