// A slave and a module whose parameter lines are written as makers write them: signed ranges with negative
// bounds, hex defaults and bounds, lists of values with and without a text table, a bit and a bit area, a
// range wider than its data type, and one block that the module refers to at four offsets (its channels).
#pragma once

// The slave's eight own bytes:
//   byte 0  bit 0 "Wire break" (list 0,1 without texts), bits 4-6 "Smoothing" (bit area 0-7)
//   byte 1  "Mode" (list 0,1,3 with texts), 2-3 "Temperature offset" (-100 to 100, default -50),
//   4-5     "Channel setup" (hex default 0x4802, 0 to 0xffff), 6 "Filter" (hex list without texts),
//   7       "Trim" (Signed8 -128 to 127, default -1); the module's twelve bytes:
//   0-1     the constants 0x68 0x8E, 2-3 "Gain" (Signed16 read -32768 to 32768: the type holds 32767),
//   4-11    "Limit value" of channels 0 to 3 (Signed16 -32512 to 32511, default -6912).
inline constexpr const char* ValuesGsd = R"(#Profibus_DP
GSD_Revision = 3
Vendor_Name = "Messwerk"
Model_Name = "AI-Signed"
Ident_Number = 0x0B17
Protocol_Ident = 0
Station_Type = 0
1.5M_supp = 1
MaxTsdr_1.5M = 150
Slave_Family = 3
Freeze_Mode_supp = 0
Sync_Mode_supp = 0
Min_Slave_Intervall = 1
Modular_Station = 1
Max_Module = 2
Max_Input_Len = 16
Max_Output_Len = 4
Max_Diag_Data_Len = 6
Max_User_Prm_Data_Len = 32
Ext_User_Prm_Data_Const(0) = 0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00
Ext_User_Prm_Data_Ref(0) = 1
Ext_User_Prm_Data_Ref(0) = 2
Ext_User_Prm_Data_Ref(1) = 3
Ext_User_Prm_Data_Ref(2) = 4
Ext_User_Prm_Data_Ref(4) = 5
Ext_User_Prm_Data_Ref(6) = 6
Ext_User_Prm_Data_Ref(7) = 7

PrmText = 3
Text(0) = "Deactivated"
Text(1) = "Voltage"
Text(3) = "Current"
EndPrmText

ExtUserPrmData = 1 "Wire break"
Bit(0) 0 0,1
EndExtUserPrmData
ExtUserPrmData = 2 "Smoothing"
BitArea(4-6) 2 0-7
EndExtUserPrmData
ExtUserPrmData = 3 "Mode"
Unsigned8 1 0,1,3
Prm_Text_Ref = 3
EndExtUserPrmData
ExtUserPrmData = 4 "Temperature offset"
Signed16 -50 -100-100
EndExtUserPrmData
ExtUserPrmData = 5 "Channel setup"
Unsigned16 0x4802 0-0xffff
EndExtUserPrmData
ExtUserPrmData = 6 "Filter"
Unsigned8 0x10 0x00,0x10,0x20
EndExtUserPrmData
ExtUserPrmData = 7 "Trim"
Signed8 -1 -128-127
EndExtUserPrmData
ExtUserPrmData = 20 "Gain"
Signed16 0 -32768-32768
EndExtUserPrmData
ExtUserPrmData = 21 "Limit value"
Signed16 -6912 -32512-32511
EndExtUserPrmData

Module = "4AI U/I" 0x53
Ext_Module_Prm_Data_Len = 12
Ext_User_Prm_Data_Const(0) = 0x68,0x8E
Ext_User_Prm_Data_Ref(2) = 20
Ext_User_Prm_Data_Ref(4) = 21
Ext_User_Prm_Data_Ref(6) = 21
Ext_User_Prm_Data_Ref(8) = 21
Ext_User_Prm_Data_Ref(10) = 21
EndModule
)";
