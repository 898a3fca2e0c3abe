#include "publish/ftp_client.h"

namespace kelvane {

namespace {

std::string TrimRight(std::string s) {
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (a != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool ServerFieldHoldsCredentials(std::string_view field) {
    // A host name, an IP address and a port never hold "@"; in a URL it ends the user part.
    return field.find('@') != std::string_view::npos;
}

std::string CredentialsInServerFieldText() {
    return "The server must be only a host name, optionally with a port. A user name or "
           "password goes in its own field, never in the server.";
}

bool ParseFtpServer(std::string_view field, FtpServerAddress& out, std::string& error) {
    if (ServerFieldHoldsCredentials(field)) {
        error = CredentialsInServerFieldText();
        return false;
    }
    FtpServerAddress a;
    std::string_view s = field;
    if (StartsWithNoCase(s, "ftps://")) {
        a.tls = true;
        s.remove_prefix(7);
    } else if (StartsWithNoCase(s, "ftp://")) {
        s.remove_prefix(6);
    }
    while (!s.empty() && s.back() == '/')
        s.remove_suffix(1);
    if (s.find('/') != std::string_view::npos) {
        error = "The server \"" + std::string(field) +
                "\" must be a host name, optionally with a port.";
        return false;
    }
    std::string_view host = s;
    // host:port, or [v6]:port; a bare IPv6 address has several colons and no port.
    if (!s.empty() && s.front() == '[') {
        size_t close = s.find(']');
        if (close == std::string_view::npos) {
            error = "The server \"" + std::string(field) + "\" is not a valid address.";
            return false;
        }
        host = s.substr(0, close + 1);
        std::string_view rest = s.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "The server \"" + std::string(field) + "\" is not a valid address.";
                return false;
            }
            s = rest;
        } else {
            s = {};
        }
    } else if (size_t colon = s.rfind(':');
               colon != std::string_view::npos && s.find(':') == colon) {
        host = s.substr(0, colon);
        s = s.substr(colon);
    } else {
        s = {};
    }
    if (!s.empty()) {
        std::string_view digits = s.substr(1);
        long port = 0;
        if (digits.empty() || digits.size() > 5)
            port = -1;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                port = -1;
                break;
            }
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) {
            error = "The port in \"" + std::string(field) + "\" must be a number from 1 to 65535.";
            return false;
        }
        a.port = static_cast<int>(port);
    }
    if (host.empty()) {
        error = "No FTP server was given.";
        return false;
    }
    a.host = std::string(host);
    out = std::move(a);
    return true;
}

std::string FtpErrorMessage(const FtpResult& result) {
    std::string text = TrimRight(result.errorText);
    if (text.empty())
        text = "Unknown File Transfer Protocol error";
    return "FTP Error:\n" + text;
}

} // namespace kelvane
