// A GSD file as a maker of a drive with many parameters writes it: the slave's parameter rows are a block of
// 54 Ext_User_Prm_Data_Ref lines (one parameter block each, at offsets counting on) repeated `repeats`
// times, then the 54 parameter blocks, each naming a text table of four texts, and the text tables at the
// file's end; lines end with CR LF.
#pragma once

#include <string>

inline constexpr int ManyRowsBlocks = 54;

inline std::string ManyRowsGsd(int repeats) {
    std::string s = "#Profibus_DP\r\nGSD_Revision = 3\r\nVendor_Name = \"Maker\"\r\n"
                    "Model_Name = \"Drive 7\"\r\nIdent_Number = 0x80B7\r\nProtocol_Ident = 0\r\n"
                    "Station_Type = 0\r\n1.5M_supp = 1\r\nMaxTsdr_1.5M = 60\r\nSlave_Family = 1\r\n"
                    "Max_User_Prm_Data_Len = 237\r\n";
    int offset = 0;
    for (int r = 0; r < repeats; ++r)
        for (int b = 1; b <= ManyRowsBlocks; ++b)
            s += "Ext_User_Prm_Data_Ref(" + std::to_string(offset++) + ") = " + std::to_string(b) + "\r\n";
    for (int b = 1; b <= ManyRowsBlocks; ++b)
        s += "ExtUserPrmData = " + std::to_string(b) + " \"Parameter " + std::to_string(b) +
             "\"\r\nUnsigned8 " + std::to_string(b % 4) + " 0-3\r\nPrm_Text_Ref = " + std::to_string(b) +
             "\r\nEndExtUserPrmData\r\n";
    for (int b = 1; b <= ManyRowsBlocks; ++b) {
        s += "PrmText = " + std::to_string(b) + "\r\n";
        for (int t = 0; t < 4; ++t)
            s += "Text(" + std::to_string(t) + ") = \"text " + std::to_string(b) + "." + std::to_string(t) +
                 "\"\r\n";
        s += "EndPrmText\r\n";
    }
    return s;
}
