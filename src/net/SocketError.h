#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

// An error raised by the socket object or its message layer to the caller of a member:
// the number, its text and the procedure it arose in ("Socket.Connect").
class SocketError : public std::exception {
public:
    SocketError(int number, QString description, QString source)
        : Number(number), Description(std::move(description)), Source(std::move(source)),
          m_what((Source + QStringLiteral(": ") + QString::number(Number) + QLatin1Char(' ') + Description).toUtf8())
    {
    }
    const char *what() const noexcept override { return m_what.constData(); }

    int Number;
    QString Description;
    QString Source;

private:
    QByteArray m_what;
};

// What the socket's Error event carries. A handler that sets CancelDisplay to false
// asks for a message box with the error's text, titled with its source.
struct SocketErrorEvent {
    int Number = 0;
    QString Description;
    int sCode = 0;
    QString Source;
    QString HelpFile;
    int HelpContext = 0;
    bool CancelDisplay = true;
};
