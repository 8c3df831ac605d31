#pragma once
#include <clocale>
#include <string>

namespace quorvel::test {

// The process locale set as a GTK program sets it from the environment, put
// back when dropped. `active()` is false when the system lacks the locale.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

// The locales the tests need (scripts/install-deps.sh generates them): one
// that writes decimals with a comma, one where bytes above 0x7F are letters.
#ifdef _WIN32
inline constexpr const char* kDecimalCommaLocale = "German_Germany.1252";
inline constexpr const char* kLatin1Locale = "German_Germany.1252";
#else
inline constexpr const char* kDecimalCommaLocale = "de_DE.UTF-8";
inline constexpr const char* kLatin1Locale = "de_DE.ISO-8859-1";
#endif

}  // namespace quorvel::test
