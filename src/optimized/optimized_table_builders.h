#pragma once
// Builders of the paged tables: each samples the sampling transform on its grid, slice by
// slice, into the record's scratch block (made here when the record has none), and fills the
// record's curves; the page pointers are left alone. The sampling transform keeps its
// reference count; failures are passed on, and a block already made stays in the record.

#include "optimized/optimized_table_record.h"

class QORTransform;

void BuildCMYKtoCMYKTable(CMYKtoCMYKRecord& record, QORTransform* sampler);
void BuildCMYKtoLabTable(CMYKtoLabRecord& record, QORTransform* sampler);
void BuildCMYKtoRGBTable(CMYKtoRGBRecord& record, QORTransform* sampler);
void BuildLabToCMYKTable(LabGridRecord& record, QORTransform* sampler);
void BuildLabToLabTable(LabGridRecord& record, QORTransform* sampler);
void BuildLabToRGBTable(LabToRGBRecord& record, QORTransform* sampler);
void BuildRGBtoCMYKTable(LabGridRecord& record, QORTransform* sampler);
void BuildRGBtoGrayTable(RGBtoGrayRecord& record, QORTransform* sampler);
void BuildRGBtoLabTable(RGBtoLabRecord& record, QORTransform* sampler);
void BuildRGBtoRGBTable(RGBtoRGBRecord& record, QORTransform* sampler);

// Bytes of one page of each table, by the grid: g^(n-1) nodes of the node size.
constexpr uint32_t PageBytes(uint32_t nodes, uint32_t inputs, uint32_t nodeBytes) {
  uint32_t n = nodeBytes;
  for (uint32_t k = 1; k < inputs; ++k) n *= nodes;
  return n;
}
