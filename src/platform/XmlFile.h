// TinyXML documents read and written safely: whole-file reads with a guard of zero bytes, a root
// check after every parse, and saves that replace a file only once the new text is complete.
#pragma once
#include <string>
#include <tinyxml.h>

namespace azimbra {

// Reads the whole file at `path` and parses it into `doc` with the library's default encoding
// detection. Line ends are normalised to LF as the library's own file loader does. False when the
// file cannot be read, is not well-formed, or has no root element; `doc` may then hold a partial
// parse and must not be used.
bool LoadXmlFile(const std::string& path, TiXmlDocument& doc);

// The same parse and checks on a text held in memory (no line-end normalisation).
bool ParseXmlText(const std::string& text, TiXmlDocument& doc);

// Writes the library's printed form of `doc` to a temporary file beside `path`, flushes it to
// disk and renames it over `path`, so a crash leaves either the old file or the new one, never a
// truncated one. A symbolic link at `path` is followed: its target is replaced. False, with the
// original untouched, when anything fails, including when `path` exists but is not writable.
bool SaveXmlFile(const TiXmlDocument& doc, const std::string& path);

// The text SaveXmlFile writes for `doc`, and the same safe save for a text printed earlier.
std::string PrintXml(const TiXmlDocument& doc);
bool SaveXmlText(const std::string& text, const std::string& path);

} // namespace azimbra
