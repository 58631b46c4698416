#pragma once
// Errors of the program: each carries the name of its kind, as the start-up error box
// shows it, and a text for the operator.

#include <QString>

#include <exception>
#include <string>

namespace pajak {

class Exception : public std::exception {
public:
    explicit Exception(QString message, const char* kind = "Exception")
        : kind_(kind), message_(std::move(message)), utf8_(message_.toStdString())
    {
    }

    const char* kind() const noexcept { return kind_; }
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    const char* kind_;
    QString message_;
    std::string utf8_;
};

// An error of a table view: a field missing from or mistyped in the table file.
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(QString message, const char* kind = "EDatabaseError") : Exception(std::move(message), kind) {}
};

// An error of the store beneath the views: alias, files, locks, keys, disk.
class EDBEngineError : public EDatabaseError {
public:
    explicit EDBEngineError(QString message) : EDatabaseError(std::move(message), "EDBEngineError") {}
};

// A change refused because another connection changed or removed the record after this
// view read it for the edit. The caller may read the record again and begin anew.
class ERecordChanged : public EDBEngineError {
public:
    using EDBEngineError::EDBEngineError;
};

} // namespace pajak
