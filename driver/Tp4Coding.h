// The TPDU encoders, the ISO 8073 checksum and the TPDU size table. An encoder builds the frame head (MAC
// header, LLC, inactive network layer and the TPDU header) into the descriptor's own 128-byte buffer; the
// user data follow as the frame's second part. Status 1 = built, 8 = does not fit.
#pragma once

#include "driver/OpenInstance.h"

namespace harvo {

constexpr int CODING_OK = 1;
constexpr int CODING_NO_FIT = 8;

int tp4_CRCoding(const Endpoint& env, TxMsg& m, ByteSpan data);
int tp4_CCCoding(const Endpoint& env, TxMsg& m, ByteSpan data);
int tp4_DRCoding(const Endpoint& env, const ReplyAddress& to, std::uint8_t reason, TxMsg& m);
int tp4_DCCoding(const Endpoint& env, const ReplyAddress& to, TxMsg& m);
int tp4_DTCoding(const Endpoint& env, TxMsg& m, std::uint32_t nr, bool eot, ByteSpan data);
int tp4_EDCoding(const Endpoint& env, TxMsg& m, std::uint32_t nr, ByteSpan data);
int tp4_AKCoding(const Endpoint& env, TxMsg& m, bool withConfirmation);
int tp4_EACoding(const Endpoint& env, TxMsg& m);
int tp4_UDCoding(const Endpoint& env, TxMsg& m, ByteSpan data);

// The checksum values X and Y for a TPDU whose checksum octets (at p, counted from LI) are still 0, 0.
void tp4_GenerateXSUM(ByteSpan header, ByteSpan data, std::size_t p, std::uint8_t& x, std::uint8_t& y);
// True when the TPDU (from LI, with its user data) sums to C0 = C1 = 0, as a correct checksum makes it.
bool tp4_ChecksumValid(ByteSpan tpdu);
// The offset of the checksum parameter's value in a TPDU (from LI), if it carries one.
std::optional<std::size_t> tp4_ChecksumOffset(ByteSpan tpdu, bool extended);

// Largest data field of one DT for a TPDU size code.
std::size_t tp4_TPDUSizeTable(std::uint8_t code);
std::uint32_t Swapd(std::uint32_t v);

} // namespace harvo
