#pragma once
// look files: XML whose LUT (3D) and LUT1D elements give a size and the table as hexadecimal
// dumps of little-endian 32-bit floats, 8 digits a value. Read with expat.

#include "synthesis/lut_parser.h"

class QORLUTParserLook : public QORLUTParser {
 public:
  static constexpr uint32_t kInsideLUT = 1, kLUTSize = 2, kLUTData = 4;
  static constexpr uint32_t kInsideLUT1D = 8, kLUT1DSize = 16, kLUT1DData = 32;
  static constexpr uint32_t kDigitsPerValue = 8;
  static constexpr uint32_t kMax3DSize = 64;
  static constexpr uint32_t kMax1DSize = 65534;

  struct DigitBuffer {
    char* digits = nullptr;
    uint64_t count = 0;
    uint64_t room = 0;  // digits the declared size makes room for; 0 before the size
    uint32_t size = 0;  // the declared size
  };

  explicit QORLUTParserLook(QORGlobals* engine) noexcept : QORLUTParser(engine, kLUTFormatLook) {}
  ~QORLUTParserLook() override;

  void Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto) override;

  void Read1DData(uint32_t lto);
  void Read3DData(uint32_t lpo, uint32_t lto);

  // The XML handlers' work; a refusal is kept in `refusal` and stops the parse.
  void StartElement(const char* name);
  void EndElement(const char* name);
  void CharacterData(const char* characters, int length);

  uint32_t flags = 0;
  DigitBuffer digits3D;
  DigitBuffer digits1D;
  uint32_t refusal = 0;
  void* xmlParser = nullptr;  // the expat parser while a parse runs
  uint64_t textLength = 0;

 private:
  void ReadSize(DigitBuffer& buffer, const char* characters, int length, bool cube);
  void AppendDigits(DigitBuffer& buffer, const char* characters, int length);
  // Decodes the digit buffer into the main table; a triple t goes to node `place(t)`.
  template <class Place>
  void DecodeTable(const DigitBuffer& buffer, Place&& place);
};

// The expat handlers, given the look parser as user data.
void LookStartElement(void* parser, const char* name, const char** attributes);
void LookEndElement(void* parser, const char* name);
void LookCharacterData(void* parser, const char* characters, int length);
