#pragma once
// Composing and taking apart paths (UTF-16, '/' between components).

#include <string>

// Appends name with exactly one '/' between; an empty path takes the name as it
// is; a null name changes nothing.
void AppendPathComponent(std::u16string& path, const char16_t* name);
void AppendPathComponent(std::u16string& path, const std::u16string& name);
// The same after converting the UTF-8 name ('parm' when it does not fit 260 units).
void AppendPathComponentUTF8(std::u16string& path, const char* name);
// Joins name; a result that is not an existing folder is made when create is set
// (its parent must exist), else false. The path changes only on success.
bool AppendSubfolder(std::u16string& path, const char* name, uint8_t create);

// An existing folder gives itself; otherwise the text up to and including the last
// '/'. Without a '/' (or for the empty path) the output is left unchanged.
void GetParentFolder(const std::u16string& path, std::u16string& folder);
// An existing folder gives the empty text; otherwise the text after the last '/'.
void GetFileNamePart(const std::u16string& path, std::u16string& name);
// The file-name part without the text from its last dot on.
void GetFileBaseName(const std::u16string& path, std::u16string& name);
// The text after the last dot of the path, upper-cased, equals extension (given in
// upper case: "ICC", "LNK", ...). A path without a dot has no extension.
bool HasExtension(const std::u16string& path, const char* extension);
