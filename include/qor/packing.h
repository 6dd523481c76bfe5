/* Packing codes: four-character pixel layouts of packed buffers.
 * Lower case is 8-bit ('gfk0' float gray), upper case 16-bit, a leading 'f' float.
 * These are pixel layouts only; built-in profile codes ('pXYZ', 'sRGB', ...) are a separate set. */
#ifndef QOR_PACKING_H
#define QOR_PACKING_H

#include <stdint.h>

#include "qor/fourcc.h"

typedef uint32_t PackingCode;

enum QORPackingCode {
  QORPacking_null = QOR_FOURCC('n', 'u', 'l', 'l'), /* no pixel data */

  /* 8-bit */
  QORPacking_g8k0 = QOR_FOURCC('g', '8', 'k', '0'), /* gray, 0 black */
  QORPacking_g8w0 = QOR_FOURCC('g', '8', 'w', '0'), /* gray, 0 white */
  QORPacking_2clr = QOR_FOURCC('2', 'c', 'l', 'r'),
  QORPacking_rgb = QOR_FOURCC('r', 'g', 'b', ' '),  /* 3 bytes, no pad */
  QORPacking_lab = QOR_FOURCC('l', 'a', 'b', ' '),
  QORPacking_abc = QOR_FOURCC('a', 'b', 'c', ' '),
  QORPacking_3clr = QOR_FOURCC('3', 'c', 'l', 'r'),
  QORPacking_prgb = QOR_FOURCC('p', 'r', 'g', 'b'), /* pad byte first */
  QORPacking_plab = QOR_FOURCC('p', 'l', 'a', 'b'),
  QORPacking_pabc = QOR_FOURCC('p', 'a', 'b', 'c'),
  QORPacking_cmyk = QOR_FOURCC('c', 'm', 'y', 'k'), /* complement of the ink */
  QORPacking_cmyw = QOR_FOURCC('c', 'm', 'y', 'w'), /* the ink itself */
  QORPacking_abcd = QOR_FOURCC('a', 'b', 'c', 'd'),
  QORPacking_4clr = QOR_FOURCC('4', 'c', 'l', 'r'),
  QORPacking_5clr = QOR_FOURCC('5', 'c', 'l', 'r'),
  QORPacking_6clr = QOR_FOURCC('6', 'c', 'l', 'r'),
  QORPacking_7clr = QOR_FOURCC('7', 'c', 'l', 'r'),
  QORPacking_8clr = QOR_FOURCC('8', 'c', 'l', 'r'),
  QORPacking_9clr = QOR_FOURCC('9', 'c', 'l', 'r'),
  QORPacking_Aclr = QOR_FOURCC('A', 'c', 'l', 'r'),
  QORPacking_Bclr = QOR_FOURCC('B', 'c', 'l', 'r'),
  QORPacking_Cclr = QOR_FOURCC('C', 'c', 'l', 'r'),
  QORPacking_Dclr = QOR_FOURCC('D', 'c', 'l', 'r'),
  QORPacking_Eclr = QOR_FOURCC('E', 'c', 'l', 'r'),
  QORPacking_Fclr = QOR_FOURCC('F', 'c', 'l', 'r'),

  /* 16-bit, 15-bit+1 unless noted */
  QORPacking_G15K = QOR_FOURCC('G', '1', '5', 'K'),
  QORPacking_2CLR = QOR_FOURCC('2', 'C', 'L', 'R'),
  QORPacking_3CLR = QOR_FOURCC('3', 'C', 'L', 'R'), /* 3 words, no pad */
  QORPacking_PRGB = QOR_FOURCC('P', 'R', 'G', 'B'), /* pad word first */
  QORPacking_PLAB = QOR_FOURCC('P', 'L', 'A', 'B'),
  QORPacking_pABC = QOR_FOURCC('p', 'A', 'B', 'C'),
  QORPacking_PXYZ = QOR_FOURCC('P', 'X', 'Y', 'Z'), /* XYZ words, 32768 = PCS 1.0 */
  QORPacking_XRGB = QOR_FOURCC('X', 'R', 'G', 'B'), /* full range, 65535 = 1.0 */
  QORPacking_CMYK = QOR_FOURCC('C', 'M', 'Y', 'K'),
  QORPacking_ABCD = QOR_FOURCC('A', 'B', 'C', 'D'),
  QORPacking_4CLR = QOR_FOURCC('4', 'C', 'L', 'R'),
  QORPacking_5CLR = QOR_FOURCC('5', 'C', 'L', 'R'),
  QORPacking_6CLR = QOR_FOURCC('6', 'C', 'L', 'R'),
  QORPacking_7CLR = QOR_FOURCC('7', 'C', 'L', 'R'),
  QORPacking_8CLR = QOR_FOURCC('8', 'C', 'L', 'R'),
  QORPacking_9CLR = QOR_FOURCC('9', 'C', 'L', 'R'),
  QORPacking_ACLR = QOR_FOURCC('A', 'C', 'L', 'R'),
  QORPacking_BCLR = QOR_FOURCC('B', 'C', 'L', 'R'),
  QORPacking_CCLR = QOR_FOURCC('C', 'C', 'L', 'R'),
  QORPacking_DCLR = QOR_FOURCC('D', 'C', 'L', 'R'),
  QORPacking_ECLR = QOR_FOURCC('E', 'C', 'L', 'R'),
  QORPacking_FCLR = QOR_FOURCC('F', 'C', 'L', 'R'),

  /* float */
  QORPacking_gfk0 = QOR_FOURCC('g', 'f', 'k', '0'),
  QORPacking_fRGB = QOR_FOURCC('f', 'R', 'G', 'B'), /* pad float first */
  QORPacking_fXYZ = QOR_FOURCC('f', 'X', 'Y', 'Z'),

  /* 16-byte colour records of the system colour translation calls */
  QORPacking_CS01 = QOR_FOURCC('C', 'S', '0', '1'), /* gray */
  QORPacking_CS02 = QOR_FOURCC('C', 'S', '0', '2'), /* RGB */
  QORPacking_CS03 = QOR_FOURCC('C', 'S', '0', '3'), /* CMYK */
  QORPacking_CS04 = QOR_FOURCC('C', 'S', '0', '4'), /* Lab */
  QORPacking_CS05 = QOR_FOURCC('C', 'S', '0', '5'), /* Lab, second encoding */
  QORPacking_CS06 = QOR_FOURCC('C', 'S', '0', '6'), /* XYZ */
  QORPacking_CS07 = QOR_FOURCC('C', 'S', '0', '7'), /* three generic channels */
  QORPacking_CS08 = QOR_FOURCC('C', 'S', '0', '8'), /* four generic channels */
  QORPacking_CS09 = QOR_FOURCC('C', 'S', '0', '9'), /* five channels */
  QORPacking_CS0A = QOR_FOURCC('C', 'S', '0', 'A'),
  QORPacking_CS0B = QOR_FOURCC('C', 'S', '0', 'B'),
  QORPacking_CS0C = QOR_FOURCC('C', 'S', '0', 'C'),
  QORPacking_CS0D = QOR_FOURCC('C', 'S', '0', 'D'),
  QORPacking_CS0E = QOR_FOURCC('C', 'S', '0', 'E'),
  QORPacking_CS0F = QOR_FOURCC('C', 'S', '0', 'F'),
  QORPacking_CS10 = QOR_FOURCC('C', 'S', '1', '0'),
  QORPacking_CS11 = QOR_FOURCC('C', 'S', '1', '1'),
  QORPacking_CS12 = QOR_FOURCC('C', 'S', '1', '2'),
  QORPacking_CS13 = QOR_FOURCC('C', 'S', '1', '3')  /* fifteen channels */
};

#endif
