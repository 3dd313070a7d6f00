// A GSD file as a maker of a large modular device writes it: the device keys, parameter text tables and
// parameter blocks, then module after module with its comment lines, its parameter references and now and
// then an identifier list continued on the next line; lines end with CR LF.
#pragma once

#include <string>

// About `size` bytes with `modules` modules named "Module <n> ..." (n from 0).
inline std::string MakerGsd(int modules, std::size_t size) {
    std::string s = "; GSD file of a modular I/O station\r\n#Profibus_DP\r\nGSD_Revision = 3\r\n"
                    "Vendor_Name = \"Maker\"\r\nModel_Name = \"Modular Station\"\r\nRevision = \"V2.1\"\r\n"
                    "Ident_Number = 0x80A1\r\nProtocol_Ident = 0\r\nStation_Type = 0\r\nFMS_supp = 0\r\n"
                    "Hardware_Release = \"A2\"\r\nSoftware_Release = \"V2.1\"\r\n";
    for (const char* rate : {"9.6", "19.2", "93.75", "187.5", "500", "1.5M", "3M", "6M", "12M"})
        s += std::string(rate) + "_supp = 1\r\nMaxTsdr_" + rate + " = 60\r\n";
    s += "Freeze_Mode_supp = 1\r\nSync_Mode_supp = 1\r\nAuto_Baud_supp = 1\r\nMin_Slave_Intervall = 6\r\n"
         "Modular_Station = 1\r\nMax_Module = 64\r\nMax_Input_Len = 244\r\nMax_Output_Len = 244\r\n"
         "Max_Data_Len = 488\r\nModul_Offset = 0\r\nSlave_Family = 3@Modular\r\nMax_Diag_Data_Len = 64\r\n"
         "User_Prm_Data_Len = 3\r\nUser_Prm_Data = 0x00,0x00,0x01\r\nMax_User_Prm_Data_Len = 237\r\n"
         "Ext_User_Prm_Data_Const(0) = 0x00,0x00,0x01\r\nExt_User_Prm_Data_Ref(2) = 1\r\n\r\n"
         "PrmText = 1\r\nText(0) = \"off\"\r\nText(1) = \"on\"\r\nEndPrmText\r\n"
         "PrmText = 2\r\nText(0) = \"0 to 10 V\"\r\nText(1) = \"4 to 20 mA\"\r\nEndPrmText\r\n\r\n"
         "ExtUserPrmData = 1 \"Diagnosis\"\r\nBit(0) 0 0-1\r\nPrm_Text_Ref = 1\r\nEndExtUserPrmData\r\n"
         "ExtUserPrmData = 10 \"[SlotNumber]\"\r\nUnsigned8 0 0-63\r\nEndExtUserPrmData\r\n"
         "ExtUserPrmData = 11 \"Input delay\"\r\nBitArea(2-5) 3 0-15\r\nEndExtUserPrmData\r\n"
         "ExtUserPrmData = 12 \"Range\"\r\nUnsigned8 0 0-1\r\nPrm_Text_Ref = 2\r\nEndExtUserPrmData\r\n\r\n";
    const std::size_t head = s.size();
    const std::size_t perModule = size > head ? (size - head) / static_cast<std::size_t>(modules) : 0;
    for (int m = 0; m < modules; ++m) {
        const std::size_t start = s.size();
        const std::string n = std::to_string(m);
        if (m % 5 == 4) // a long identifier list continued on the next line
            s += "Module = \"Module " + n + " 16DI/16DO DC24V\" 0x13,0x23, \\\r\n        0x10\r\n";
        else
            s += "Module = \"Module " + n + " 8DI DC24V\" 0x" + std::to_string(10 + m % 6) + "\r\n";
        s += "; order number 6ES" + n + "-1BH00-0AA0, channel group " + n + "\r\n";
        s += "Ext_Module_Prm_Data_Len = 3\r\nExt_User_Prm_Data_Ref(0) = 10\r\nExt_User_Prm_Data_Ref(1) = "
             "11\r\n"
             "Ext_User_Prm_Data_Ref(2) = 12\r\n";
        const std::string comment =
            "; wiring: terminal block with spring-loaded terminals, shield on the rail\r\n";
        while (s.size() - start + comment.size() + 11 <= perModule)
            s += comment;
        if (const std::size_t used = s.size() - start + 11; used + 4 <= perModule)
            s += ";" + std::string(perModule - used - 3, '-') + "\r\n";
        s += "EndModule\r\n";
    }
    return s;
}
