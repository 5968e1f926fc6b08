#pragma once
// Services the engine needs from the platform: directories, the platform log and hex text.
// The engine declares them here with a default implementation; the shell installs its own
// implementation at start-up with installPlatformServices.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class PlatformServices {
public:
    virtual ~PlatformServices();
    // One diagnostic text of the engine. The default writes nothing.
    virtual void log(const char* text);
    // False when log() would drop the text anyway, so platformLog skips the formatting.
    virtual bool wantsLog() const;
    // The application's Documents directory ("" when there is none).
    virtual std::string documentPath();
    // The directory that holds the bundled resources ("assets.zip").
    virtual std::string resourcesPath();
    // A directory for temporary files.
    virtual std::string temporaryPath();
};

// Replaces the services. The object is kept for the life of the process, so that a thread still
// inside a call of the previous one is never left with a dangling object. Cached paths are reset.
void installPlatformServices(std::unique_ptr<PlatformServices> services);
PlatformServices& platformServices();

// printf-style debug log of the engine; goes to PlatformServices::log.
void platformLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void platformLogV(const char* format, va_list args);

// Directories as C strings, cached on first use; a returned text stays valid for the life of the
// process. An override (set by tests and the shell) wins over the installed services; an empty or
// null override removes it.
const char* getDocumentPathCString();
const char* getResourcesPathCString();
const char* getTemporaryPathCString();
void setDocumentPathOverride(const char* path);
void setResourcesPathOverride(const char* path);
void setTemporaryPathOverride(const char* path);

// The name of the asset folder inside the resource and Documents directories: "assets".
const char* getAssetDirName();

// Upper-case hexadecimal pairs separated by one blank, none after the last pair.
std::string bytesToHexString(const uint8_t* bytes, size_t length);
// A digit's value; a letter's upper-case code minus 55 ('A' and 'a' give 10, 'G' 16); anything else 0.
int hexDigitValue(char c);
// Splits the text at every blank (two blanks in a row give an empty token, text after the last blank
// is a token when not empty); token i gives out[i] = 16 x the value of its first character + the value
// of its second, kept to 8 bits (a missing character counts 0). Returns the number of tokens, or -1
// (and a log line) when there are more than capacity; out then holds the first capacity bytes.
int hexStringToBytes(const char* text, uint8_t* out, size_t capacity);
