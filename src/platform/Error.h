#pragma once
// The library's own error types. Messages are Windows-1251 text, as the system shows and logs them.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tav {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// The database client library could not be loaded or lacks a function.
class ClientLibraryError : public Error {
public:
    using Error::Error;
};

// The database server refused something; keeps the failing statement and the client function
// that reported it for the caller.
class ServerError : public Error {
public:
    ServerError(const std::string& message, std::string sql = {}, long code = 0, const char* call = "",
                bool connectionLost = false, bool cancelled = false)
        : Error(message),
          sql_(std::move(sql)),
          code_(code),
          call_(call),
          connectionLost_(connectionLost),
          cancelled_(cancelled) {}
    const std::string& sql() const noexcept { return sql_; }
    long code() const noexcept { return code_; }
    // The client function that failed ("isc_dsql_prepare"), empty when not known.
    const char* call() const noexcept { return call_; }
    // The attachment is gone: the network or the server dropped it, or the server shut it down.
    bool connectionLost() const noexcept { return connectionLost_; }
    // The call was stopped by a cancel from another thread.
    bool cancelled() const noexcept { return cancelled_; }

private:
    std::string sql_;
    long code_;
    const char* call_;
    bool connectionLost_;
    bool cancelled_;
};

// A dBASE file that does not hold what its header says.
class DbfFormatError : public Error {
public:
    using Error::Error;
};

// A COM call that failed, with its status.
class ComError : public Error {
public:
    ComError(const std::string& message, std::int32_t hr) : Error(message), hr_(hr) {}
    std::int32_t hresult() const noexcept { return hr_; }

private:
    std::int32_t hr_;
};

}  // namespace tav
