// A Qt plugin that lets a test look at the windows of the real kbd_gui: loaded through
// QT_QPA_GENERIC_PLUGINS, it listens on the local socket named by KBD_GUI_PROBE_SOCKET.
// A test writes "dump <folder>\n"; the probe answers with one line per label and line
// edit of every window shown ("<window class>/<object name>\t<1 shown, 0 hidden>\t
// <text>"), then "end", and leaves a picture of each of those windows in the folder
// as "<window class>.png". It runs on the GUI thread, between the program's events.
#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>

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

    QLocalServer mServer;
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
