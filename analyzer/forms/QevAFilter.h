// The filter dialog `TAnzeigeFilterForm`: the station (hardware) filter with its editable pair grid,
// the protocol groups in two multi-select lists, the TPDU types and the address fields; section
// QevFilter.
#pragma once

#include "analyzer/QevAFilter.h"
#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"

namespace ui = platform::ui;

class TAnzeigeFilterForm : public ui::Form {
public:
    TAnzeigeFilterForm();

    qevano::TAnzeigeFilter Values;
    ui::PageControl& PageControl1;
    ui::TabSheet &Stationen, &Protokolle, &TPDU, &Adressen;
    ui::CheckBox &PairFilterAktiv, &JedeStationA, &JedeStationB, &ProtFilterAktiv, &TPDUFilterAktiv,
        &AdressFilterAktiv, &Swap;
    ui::RadioGroup &Richtung, &Verknuepfung;
    ui::StringGrid& FilterPairGrid;
    ui::ListBox &ProtBoxSource, &ProtBoxDest;
    ui::Button &BProtHinzu, &BProtEntfernen, &BOK, &BAbbruch, &BHilfe;
    ui::Edit &MacSource, &MacDest, &ScrRef, &DestRef, &TcpIpSource, &TcpIpDest, &SourcePort, &DestPort,
        &AlterPort;

    void ShowValues();
    void TakeValues();
    void BProtHinzuClick();
    void BProtEntfernenClick();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    CaptionSetterRegistration captions_;
};

extern TAnzeigeFilterForm* AnzeigeFilterForm;
