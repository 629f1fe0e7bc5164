/*
 * Serves scripted replies over TLS on a loopback port chosen by the system. The constructor makes
 * the key and certificate, configures the server and starts listening; accept() then gathers each
 * request, notes its path, asks the script for a reply and closes the connection. A failed step in
 * the setup leaves isReady() false, so check it before using url().
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <functional>

// An HTTPS peer on 127.0.0.1 with a self-signed certificate made by openssl
// for this test run; certificateFile() is the authority a client must trust.
// Serves on the GUI thread, one scripted reply per request.
class LoopbackHttpsPeer
{
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QMap<QByteArray, QByteArray> headers;
    };
    using Script = std::function<Reply(const QByteArray &path)>;

    explicit LoopbackHttpsPeer(Script script)
        : m_script(std::move(script))
    {
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        m_certificate = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                QStringLiteral("-out"), m_certificate, QStringLiteral("-days"), QStringLiteral("1"),
                QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=IP:127.0.0.1") });
        // If openssl cannot be started or takes more than a minute, waitForFinished() returns
        // false and the peer stays not ready.
        m_ready = openssl.waitForFinished(60000) && openssl.exitCode() == 0;
        if (!m_ready)
            return;
        QFile keyFile(key);
        QFile certificateFile(m_certificate);
        m_ready = keyFile.open(QIODevice::ReadOnly) && certificateFile.open(QIODevice::ReadOnly);
        if (!m_ready)
            return;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll(), QSsl::Pem));
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        // This is the serving side: clients are not asked for a certificate, while they can still
        // check this one.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] { accept(); });
        // Port 0 lets the system pick a free port, which url() reads back from the server.
        m_ready = m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isReady() const { return m_ready; }
    QString certificateFile() const { return m_certificate; }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    QList<QByteArray> paths() const { return m_paths; }

private:
    void accept()
    {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // A request can arrive in pieces, so the bytes are kept between readyRead signals
            // until the blank line that ends the headers. The handler owns the buffer, which goes
            // when the socket is deleted.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (!buffer->contains("\r\n\r\n"))
                    return;
                // "GET /a HTTP/1.1" split at spaces has "/a" at index 1; value() gives an empty
                // path if there is no such part.
                const QByteArray path = buffer->split(' ').value(1);
                m_paths << path;
                const Reply reply = m_script(path);
                QByteArray raw = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
                raw += "Content-Length: " + QByteArray::number(reply.body.size())
                    + "\r\nConnection: close\r\n";
                for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
                    raw += it.key() + ": " + it.value() + "\r\n";
                raw += "\r\n" + reply.body;
                socket->write(raw);
                // Closes only after the reply has been written out, which matches the "Connection:
                // close" header.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    Script m_script;
    // Removed with this object, so the path from certificateFile() is good only while the peer
    // lives.
    QTemporaryDir m_dir;
    QString m_certificate;
    QSslServer m_server;
    QList<QByteArray> m_paths;
    bool m_ready = false;
};
