// A Free Pascal host of DATA5813 through bindings/DATA5813.pas: calls exports of every family
// and checks the results, the reals against the independent vectors bit for bit, and the
// packed records' offsets against the C compiler's offsets of the header.
//   pascal_host LAYOUT_FILE VECTORS_DIR
program pascal_host;

{$MODE DELPHI}

uses
  SysUtils, Math, DATA5813;

type
  TRow = array of Int64;
  TRows = array of TRow;
  TLayoutEntry = record
    key: string;
    value: string;
    seen: Boolean;
  end;

var
  checks, failures: Integer;
  layout: array of TLayoutEntry;
  // One of each, for the offsets of their fields.
  tr: TD5813TraceRecord;
  ev: TD5813EventEntry;
  mx: TD5813MixEntry;
  mt: TD5813MixTable;
  ca: TD5813CapaTable;

procedure Check(ok: Boolean; const what: string);
begin
  Inc(checks);
  if not ok then
  begin
    Inc(failures);
    WriteLn(StdErr, 'FAILED: ', what);
  end;
end;

procedure Equal(got, expected: Int64; const what: string);
begin
  Check(got = expected, Format('%s: got %d, expected %d', [what, got, expected]));
end;

procedure SameAddress(got, expected: Pointer; const what: string);
begin
  Check(got = expected, Format('%s: got %p, expected %p', [what, got, expected]));
end;

function BitsOf(x: Double): QWord;
begin
  Move(x, Result, 8);
end;

function RealOf(bits: Int64): Double;
begin
  Move(bits, Result, 8);
end;

procedure Bits(got: Double; expected: Int64; const what: string);
begin
  Check(BitsOf(got) = QWord(expected),
        Format('%s: got %.16x, expected %.16x', [what, BitsOf(got), expected]));
end;

function IsNaNBits(bits: QWord): Boolean;
begin
  Result := (bits and $7FF0000000000000 = $7FF0000000000000) and
            (bits and $000FFFFFFFFFFFFF <> 0);
end;

// The rows of a vector file: the numbers between the braces, hex or decimal.
function Rows(const path: string): TRows;
var
  f: TextFile;
  line, part: string;
  row: TRow;
  p: Integer;
begin
  Result := nil;
  AssignFile(f, path);
  Reset(f);
  while not Eof(f) do
  begin
    ReadLn(f, line);
    line := Trim(line);
    if (line = '') or (line[1] <> '{') then
      Continue;
    line := Copy(line, 2, Pos('}', line) - 2) + ',';
    row := nil;
    while line <> '' do
    begin
      p := Pos(',', line);
      part := Trim(Copy(line, 1, p - 1));
      Delete(line, 1, p);
      SetLength(row, Length(row) + 1);
      if Copy(part, 1, 2) = '0x' then
        row[High(row)] := Int64(StrToQWord('$' + Copy(part, 3, Length(part) - 5)))
      else
        row[High(row)] := StrToInt64(part);
    end;
    SetLength(Result, Length(Result) + 1);
    Result[High(Result)] := row;
  end;
  CloseFile(f);
  Check(Length(Result) > 0, path + ' has rows');
end;

// A field's offset and its whole size, as the C layout lists them.
procedure Field(const typ, name: string; base, at: Pointer; bytes: SizeInt);
begin
  SetLength(layout, Length(layout) + 1);
  layout[High(layout)].key := 'field ' + typ + ' ' + name;
  layout[High(layout)].value := Format('%d %d', [PtrUInt(at) - PtrUInt(base), bytes]);
  layout[High(layout)].seen := False;
end;

procedure Size(const typ: string; bytes: Int64);
begin
  SetLength(layout, Length(layout) + 1);
  layout[High(layout)].key := 'size ' + typ;
  layout[High(layout)].value := IntToStr(bytes);
  layout[High(layout)].seen := False;
end;

procedure CheckLayout(const path: string);
const
  R = 'd5813_trace_record';
var
  f: TextFile;
  line, key: string;
  i, p: Integer;
  found: Boolean;
begin
  Field('d5813_event_entry', 'event_no', @ev, @ev.event_no, SizeOf(ev.event_no));
  Field('d5813_event_entry', 'data', @ev, @ev.data, SizeOf(ev.data));
  Size('d5813_event_entry', SizeOf(TD5813EventEntry));
  Field('d5813_mix_entry', 'trace_no', @mx, @mx.trace_no, SizeOf(mx.trace_no));
  Field('d5813_mix_entry', 'event_no', @mx, @mx.event_no, SizeOf(mx.event_no));
  Field('d5813_mix_entry', 'mix_no', @mx, @mx.mix_no, SizeOf(mx.mix_no));
  Size('d5813_mix_entry', SizeOf(TD5813MixEntry));
  Field('d5813_mix_table', 'mix_count', @mt, @mt.mix_count, SizeOf(mt.mix_count));
  Field('d5813_mix_table', 'entry', @mt, @mt.entry, SizeOf(mt.entry));
  Size('d5813_mix_table', SizeOf(TD5813MixTable));
  Field(R, 'mcond_wavelen', @tr, @tr.mcond_wavelen, SizeOf(tr.mcond_wavelen));
  Field(R, 'zerocursor', @tr, @tr.zerocursor, SizeOf(tr.zerocursor));
  Field(R, 'mcond_wavelen2', @tr, @tr.mcond_wavelen2, SizeOf(tr.mcond_wavelen2));
  Field(R, 'mn_smpstr', @tr, @tr.mn_smpstr, SizeOf(tr.mn_smpstr));
  Field(R, 'mn_smpend', @tr, @tr.mn_smpend, SizeOf(tr.mn_smpend));
  Field(R, 'mn_smpres', @tr, @tr.mn_smpres, SizeOf(tr.mn_smpres));
  Field(R, 'mcond_pulse', @tr, @tr.mcond_pulse, SizeOf(tr.mcond_pulse));
  Field(R, 'mcond_distance', @tr, @tr.mcond_distance, SizeOf(tr.mcond_distance));
  Field(R, 'Asrch_thspl', @tr, @tr.Asrch_thspl, SizeOf(tr.Asrch_thspl));
  Field(R, 'Asrch_thret', @tr, @tr.Asrch_thret, SizeOf(tr.Asrch_thret));
  Field(R, 'Asrch_thfib', @tr, @tr.Asrch_thfib, SizeOf(tr.Asrch_thfib));
  Field(R, 'at_lossnum', @tr, @tr.at_lossnum, SizeOf(tr.at_lossnum));
  Field(R, 'errinfo_rest', @tr, @tr.errinfo_rest, SizeOf(tr.errinfo_rest));
  Field(R, 'eventtbl', @tr, @tr.eventtbl, SizeOf(tr.eventtbl));
  Field(R, 'mn_smppoint', @tr, @tr.mn_smppoint, SizeOf(tr.mn_smppoint));
  Field(R, 'mcond_evtprc', @tr, @tr.mcond_evtprc, SizeOf(tr.mcond_evtprc));
  Field(R, 'linked_cond', @tr, @tr.linked_cond, SizeOf(tr.linked_cond));
  Field(R, 'wlninfo', @tr, @tr.wlninfo, SizeOf(tr.wlninfo));
  Field(R, 'ior', @tr, @tr.ior, SizeOf(tr.ior));
  Field(R, 'mcond_bsl_bslcal', @tr, @tr.mcond_bsl_bslcal, SizeOf(tr.mcond_bsl_bslcal));
  Field(R, 'sc_hscale', @tr, @tr.sc_hscale, SizeOf(tr.sc_hscale));
  Field(R, 'sc_vscale', @tr, @tr.sc_vscale, SizeOf(tr.sc_vscale));
  Field(R, 'sc_hshift', @tr, @tr.sc_hshift, SizeOf(tr.sc_hshift));
  Field(R, 'sc_vshift', @tr, @tr.sc_vshift, SizeOf(tr.sc_vshift));
  Field(R, 'com_waveari', @tr, @tr.com_waveari, SizeOf(tr.com_waveari));
  Field(R, 'aut_eventsel', @tr, @tr.aut_eventsel, SizeOf(tr.aut_eventsel));
  Field(R, 'mark_ast', @tr, @tr.mark_ast, SizeOf(tr.mark_ast));
  Field(R, 'att1_newtuna', @tr, @tr.att1_newtuna, SizeOf(tr.att1_newtuna));
  Field(R, 'att1_kukansu', @tr, @tr.att1_kukansu, SizeOf(tr.att1_kukansu));
  Field(R, 'att1_rest', @tr, @tr.att1_rest, SizeOf(tr.att1_rest));
  Field(R, 'att2', @tr, @tr.att2, SizeOf(tr.att2));
  Field(R, 'autozoom', @tr, @tr.autozoom, SizeOf(tr.autozoom));
  Field(R, 'sa_span', @tr, @tr.sa_span, SizeOf(tr.sa_span));
  Field(R, 'sa_loss', @tr, @tr.sa_loss, SizeOf(tr.sa_loss));
  Field(R, 'recall', @tr, @tr.recall, SizeOf(tr.recall));
  Field(R, 'logdata', @tr, @tr.logdata, SizeOf(tr.logdata));
  Field(R, 'lindata', @tr, @tr.lindata, SizeOf(tr.lindata));
  Field(R, 'unittype', @tr, @tr.unittype, SizeOf(tr.unittype));
  Field(R, 'autodata', @tr, @tr.autodata, SizeOf(tr.autodata));
  Field(R, 'wdmMark', @tr, @tr.wdmMark, SizeOf(tr.wdmMark));
  Size(R, SizeOf(TD5813TraceRecord));
  Field('d5813_capa_table', 'range_count', @ca, @ca.range_count, SizeOf(ca.range_count));
  Field('d5813_capa_table', 'range_list', @ca, @ca.range_list, SizeOf(ca.range_list));
  Field('d5813_capa_table', 'pulse_count', @ca, @ca.pulse_count, SizeOf(ca.pulse_count));
  Field('d5813_capa_table', 'pulse_list', @ca, @ca.pulse_list, SizeOf(ca.pulse_list));
  Size('d5813_capa_table', SizeOf(TD5813CapaTable));

  AssignFile(f, path);
  Reset(f);
  while not Eof(f) do
  begin
    ReadLn(f, line);
    // The key is the first three words of a field line, the first two of a size line.
    p := Pos(' ', line);
    p := p + Pos(' ', Copy(line, p + 1, MaxInt));
    if Copy(line, 1, 6) = 'field ' then
      p := p + Pos(' ', Copy(line, p + 1, MaxInt));
    key := Copy(line, 1, p - 1);
    found := False;
    for i := 0 to High(layout) do
      if layout[i].key = key then
      begin
        found := True;
        layout[i].seen := True;
        Check(layout[i].value = Copy(line, p + 1, MaxInt),
              Format('%s: the unit has %s, C %s', [key, layout[i].value, Copy(line, p + 1, MaxInt)]));
      end;
    Check(found, 'the unit has ' + key);
  end;
  CloseFile(f);
  for i := 0 to High(layout) do
    Check(layout[i].seen, layout[i].key + ' is in the header');
end;

var
  vectors: string;
  rec: array[0..3] of PD5813TraceRecord;
  logs: array[0..3] of Pointer;
  s, i, mode: Integer;
  v: TRow;
  auto, back: array[0..D5813_AUTODATA_SIZE - 1] of Byte;
  scales: array[0..16] of LongInt;
  bun: array[0..2] of LongInt;
  capa: PD5813CapaTable;
  mix: PD5813MixTable;
  entries: array[0..1] of Pointer;
  numbers: array[0..1] of SmallInt;
  wavelens: array[0..1] of LongInt;
  copies: array[0..1] of TD5813EventEntry;
  cd, sa: PDouble;
  curve, got: array[0..D5813_GRAPH_POINTS - 1] of Double;
  delays: array[0..3] of Double;
  max, min, step, lower: Double;
  att: array[0..3] of Double;
  control: LongWord;
const
  ModeNumbers: array[0..2, 0..1] of SmallInt = ((1, 2), (10, 11), (10, 11));
begin
  // The host as Free Pascal starts it, invalid-operation, zero-divide and overflow unmasked
  // (MXCSR $1900, as Delphi's): the library computes with NaNs and infinities under it
  // without a trap, and the control bits come back as they were.
  Check(GetExceptionMask = [exDenormalized, exUnderflow, exPrecision],
        'Free Pascal''s exception masks at the start');
  control := GetMXCSR and $FFC0;
  CheckLayout(ParamStr(1));
  vectors := IncludeTrailingPathDelimiter(ParamStr(2));

  // Frame: registration and the block addresses.
  Equal(d_ini_commem, 0, 'd_ini_commem');
  Equal(d5813_version, DATA5813_VERSION, 'd5813_version');
  for s := 0 to 3 do
  begin
    rec[s] := AllocMem(SizeOf(TD5813TraceRecord));
    logs[s] := AllocMem(64);
    SameAddress(d_SetAddr5813(s, rec[s], logs[s], nil), rec[s], 'd_SetAddr5813');
  end;
  SameAddress(d_comdata(2), rec[2], 'd_comdata');
  SameAddress(d_comdata(-1), nil, 'd_comdata outside 0..3');
  SameAddress(d_wlninfo(1), @rec[1]^.wlninfo, 'd_wlninfo');
  SameAddress(d_com_waveari(1), @rec[1]^.com_waveari, 'd_com_waveari');
  SameAddress(d_att1(1), @rec[1]^.att1_newtuna, 'd_att1');
  SameAddress(d_att2(1), @rec[1]^.att2, 'd_att2');
  SameAddress(d_errinfo(1), @rec[1]^.at_lossnum, 'd_errinfo');
  SameAddress(d_eventtbl(1), @rec[1]^.eventtbl[0], 'd_eventtbl');
  SameAddress(d_autozoom(1), @rec[1]^.autozoom, 'd_autozoom');
  SameAddress(d_logdata(3), logs[3], 'd_logdata');
  SameAddress(d_lindata(3), nil, 'd_lindata');
  Equal(rec[3]^.logdata, LongWord(PtrUInt(logs[3])), 'logdata field');

  // Parameter accessors: 32-bit and 16-bit fields, a linked one, autodata.
  Equal(d2_mark_ast(1, 123456789, D5813_WRITE), 1, 'd2_mark_ast write');
  Equal(rec[1]^.mark_ast, 123456789, 'mark_ast field');
  Equal(d2_mark_ast(1, 0, D5813_READ), 123456789, 'd2_mark_ast read');
  Equal(d2_recall(65537, $12345, D5813_WRITE), 1, 'd2_recall write, slot 65537');
  Equal(rec[1]^.recall, $2345, 'recall field');
  Equal(dg_wdmMark(1, -2, D5813_WRITE), 1, 'dg_wdmMark write');
  Equal(dg_wdmMark(1, 0, D5813_READ), -2, 'dg_wdmMark read');
  Equal(d2_aut_eventsel(1, 7, D5813_WRITE), 1, 'd2_aut_eventsel write');
  Equal(rec[1]^.aut_eventsel, 8, 'aut_eventsel + 1');
  Equal(d2_aut_eventsel(1, 0, D5813_READ), 7, 'd2_aut_eventsel read');
  rec[0]^.linked_cond := 1;
  Equal(d2_mn_smpres(0, 600, D5813_WRITE), 0, 'd2_mn_smpres linked write');
  for s := 0 to 3 do
    Equal(rec[s]^.mn_smpres, 600, Format('linked mn_smpres in slot %d', [s]));
  for i := 0 to High(auto) do
    auto[i] := i + 1;
  Equal(d2_autodata(2, @auto, D5813_WRITE), 0, 'd2_autodata in');
  Equal(rec[2]^.autodata[63], 64, 'autodata field');
  FillChar(back, SizeOf(back), 0);
  d2_autodata(2, @back, D5813_READ);
  Equal(back[10], 11, 'd2_autodata out');

  // Common block.
  Equal(d2_dw_current(2, D5813_WRITE), 1, 'd2_dw_current write');
  Equal(d2_dw_current(0, D5813_READ), 2, 'd2_dw_current read');
  d2_tunit(5, D5813_WRITE);
  d2_view_mode(D5813_VIEW_MODE_NO_TUNIT, D5813_WRITE);
  Equal(d2_tunit(0, D5813_READ), 0, 'd2_tunit in view mode 2');
  d2_view_mode(D5813_VIEW_MODE_DEFAULT, D5813_WRITE);
  Equal(d2_tunit(0, D5813_READ), 5, 'd2_tunit');

  // Distance: every row of the vectors.
  for v in Rows(vectors + 'distance.inc') do
  begin
    rec[3]^.ior := v[0];
    Bits(d_distiorap(3, v[1], v[2]), v[3],
         Format('d_distiorap(ior %d, t %d, unit %d)', [v[0], v[1], v[2]]));
    if v[2] = D5813_UNIT_CM then
      Bits(d_disior(3, v[1]), v[3], Format('d_disior(ior %d, t %d)', [v[0], v[1]]));
  end;

  // Calls whose arithmetic meets a zero divide, an invalid operation or an overflow, which
  // would trap under the masks this host keeps if the library let them raise.
  rec[3]^.ior := 0;
  Bits(d_disior(3, 1), $7FF0000000000000, 'd_disior of ior 0: +infinity');
  Bits(d_disior(3, -1), Int64($FFF0000000000000), 'd_disior of ior 0: -infinity');
  Check(IsNaNBits(BitsOf(d_disior(3, 0))), 'd_disior of t 0 and ior 0: NaN');
  Equal(dg_WavelenToPosition(RealOf($7FF8000000000000)), 0, 'dg_WavelenToPosition of NaN');
  Equal(dg_WavelenToPosition(RealOf($7FEFFFFFFFFFFFFF)), High(LongInt),
        'dg_WavelenToPosition beyond int32');
  max := RealOf($7FF0000000000000);
  min := 0;
  dg_cdMaxMin(@max, @min, D5813_WRITE);
  dg_cdCalcGraphScale(@step, @lower);
  Bits(step, BitsOf(1.0), 'graph step of an infinite maximum');
  Bits(lower, $7FF0000000000000, 'lower bound of an infinite maximum');
  max := RealOf($7FF8000000000000);
  dg_cdMaxMin(@max, @min, D5813_WRITE);
  dg_cdCalcGraphScale(@step, @lower);
  Bits(step, BitsOf(1.0), 'graph step of a NaN maximum');
  Check(IsNaNBits(BitsOf(lower)), 'lower bound of a NaN maximum');
  max := RealOf($7FEFFFFFFFFFFFFF);
  min := RealOf(Int64($FFEFFFFFFFFFFFFF));
  dg_cdMaxMin(@max, @min, D5813_WRITE);
  dg_cdCalcGraphScale(@step, @lower);
  Check(BitsOf(step) and $7FF0000000000000 <> $7FF0000000000000,
        'a finite graph step where the maximum less the minimum overflows');

  // Ranges, sampling and the capability table.
  Equal(d2_distrange(100000, @scales), 0, 'd2_distrange');
  Equal(scales[0], 10000, 'the range''s tenth first');
  Equal(scales[16], -1, 'fillers');
  scales[0] := 77;
  Equal(d2_distrange(40000001, @scales), -1, 'd2_distrange above the ranges');
  Equal(scales[0], 77, 'scales untouched');
  Equal(d2_distbun(100000, 10000, @bun), 0, 'd2_distbun');
  Equal(bun[0], 10000, 'scale');
  Equal(bun[1], 600, 'sampling step');
  Equal(bun[2], 167, 'points');
  capa := AllocMem(SizeOf(TD5813CapaTable));
  capa^.range_count := 3;
  capa^.range_list[0] := 100000;
  capa^.range_list[1] := 500000;
  capa^.range_list[2] := 1000000;
  capa^.pulse_count := 2;
  capa^.pulse_list[1] := 2500;
  SameAddress(d_SetCapaAddr5813(capa), capa, 'd_SetCapaAddr5813');
  Equal(d_dis_no(500000), 1, 'd_dis_no');
  Equal(d_dis_no(7), -1, 'd_dis_no of no range');
  Equal(d_pul_no(250), 1, 'd_pul_no (tenths)');
  d_SetCapaAddr5813(nil);
  Equal(d_dis_no(500000), -1, 'd_dis_no without a table');

  // Events: the current slot (2) with two entries, two mix entries naming them.
  rec[2]^.eventtbl[0].event_no := 1;
  rec[2]^.eventtbl[1].event_no := 2;
  d2_mcond_wavelen(2, 1550, D5813_WRITE);
  mix := d_mixeventtable;
  SameAddress(d_mixeventtable_named, mix, 'both names of the mixed event table');
  for i := 0 to 1 do
  begin
    mix^.entry[i].trace_no := 2;
    mix^.entry[i].event_no := i + 1;
    mix^.entry[i].mix_no := 10 + i;
  end;
  mix^.mix_count := 2;
  Equal(d2_Mixeventnum, 2, 'd2_Mixeventnum');
  SameAddress(d_Deventtbl(1), @mix^.entry[1], 'd_Deventtbl');
  Equal(d_mixtracenum(1), 2, 'd_mixtracenum');
  Equal(d_mixeventnum(1), 2, 'd_mixeventnum');
  Equal(d_mixmixno(1), 11, 'd_mixmixno');
  for mode := 0 to 2 do
  begin
    Equal(dg_GetEventTable(mode, 0, 2, @entries, @numbers, @wavelens), 0, 'dg_GetEventTable');
    for i := 0 to 1 do
      Equal(numbers[i], ModeNumbers[mode, i], Format('number %d in mode %d', [i, mode]));
    SameAddress(entries[1], @rec[2]^.eventtbl[1], Format('entry 2 in mode %d', [mode]));
    Equal(wavelens[1], 1550, Format('wavelength in mode %d', [mode]));
  end;
  dg_GetEventTable2(D5813_EXTRACT_TRACE, 0, 2, @copies, nil, nil);
  Equal(copies[1].event_no, 2, 'entry copy');

  // Search work areas.
  Equal(PtrUInt(d_autowork(1)) - PtrUInt(d_autowork(0)), 4 * D5813_SEARCH_AREA_WORDS,
        'search area size');
  PLongInt(d_autowork(0))[5] := 4242;
  Equal(d_SearworkCopy5813(3, 0), 3, 'd_SearworkCopy5813');
  Equal(PLongInt(d_autowork(3))[5], 4242, 'copied area');
  SameAddress(d_autowork(204), nil, 'd_autowork outside 0..203');

  // Wavelength graph state and the axis vectors.
  for v in Rows(vectors + 'wavelength.inc') do
    if v[0] = 0 then
      Equal(dg_WavelenToPosition(RealOf(v[1])), v[2], 'dg_WavelenToPosition')
    else
      Bits(dg_PositionToWavelen(v[2]), v[1], Format('dg_PositionToWavelen(%d)', [v[2]]));
  Bits(dg_cdCursolPositionW(1550.0, D5813_WRITE), BitsOf(1550.0), 'dg_cdCursolPositionW');
  Bits(dg_saCursolPositionW(0.0, D5813_READ), BitsOf(1550.0), 'one cursor for both graphs');
  Equal(dg_cdCursolPositionP(0, D5813_READ), 312, 'dg_cdCursolPositionP of 1550 nm');
  Equal(dg_saCursolPositionP(12, D5813_WRITE), 12, 'dg_saCursolPositionP write');
  Equal(dg_cdSelectGraph(3, D5813_WRITE), 3, 'dg_cdSelectGraph');
  Equal(dg_saSelectGraph(4, D5813_WRITE), 4, 'dg_saSelectGraph');
  Equal(dg_cdSelectAprox(5, 2), 0, 'dg_cdSelectAprox writes on 1 only');
  Equal(dg_cdSelectWavelenNo(6, D5813_WRITE), 6, 'dg_cdSelectWavelenNo');
  Equal(dg_cdGraphData(@cd), 3, 'dg_cdGraphData');
  Equal(dg_saGraphData(@sa), 4, 'dg_saGraphData');
  SameAddress(sa, cd, 'one graph_data');
  FillChar(curve, SizeOf(curve), 0);
  curve[450] := -0.125;
  Move(curve, cd^, SizeOf(curve));
  dg_cdGetGraphData(@got);
  Bits(got[450], BitsOf(-0.125), 'dg_cdGetGraphData');
  for i := 0 to 3 do
    delays[i] := i + 1;
  dg_cdGetDelay(@delays, D5813_WRITE);
  FillChar(delays, SizeOf(delays), 0);
  dg_cdGetDelay(@delays, D5813_READ);
  Bits(delays[3], BitsOf(4.0), 'dg_cdGetDelay');
  Bits(dg_cdWdmZeroBun(2.5, D5813_WRITE), BitsOf(2.5), 'dg_cdWdmZeroBun');
  Bits(dg_cdWdmSouBun(1.0, D5813_READ), BitsOf(0.0), 'dg_cdWdmSouBun');
  Check(dg_saMatrixData <> nil, 'dg_saMatrixData');

  // Graph scale: every row, through both graph kinds' names.
  for v in Rows(vectors + 'graph_scale.inc') do
  begin
    max := RealOf(v[0]);
    min := RealOf(v[1]);
    dg_cdMaxMin(@max, @min, D5813_WRITE);
    step := 0;
    lower := 0;
    dg_cdCalcGraphScale(@step, @lower);
    Bits(step, v[2], Format('step of %.16x, %.16x', [v[0], v[1]]));
    Bits(lower, v[3], Format('lower bound of %.16x, %.16x', [v[0], v[1]]));
    step := 0;
    lower := 0;
    dg_saCalcGraphScale(@step, @lower);
    Bits(lower, v[3], Format('dg_saCalcGraphScale of %.16x, %.16x', [v[0], v[1]]));
    max := 0;
    min := 0;
    dg_saMaxMin(@max, @min, D5813_READ);
    Bits(min, v[1], 'dg_saMaxMin');
  end;

  // Spectral attenuation: every row in slot 0, the other slots without a span.
  for v in Rows(vectors + 'spectral_att.inc') do
  begin
    rec[0]^.ior := v[0];
    rec[0]^.sa_span := v[1];
    rec[0]^.sa_loss := v[2];
    dg_saGetSpectralAtt(@att);
    Bits(att[0], v[3], Format('attenuation of %d, %d, %d', [v[0], v[1], v[2]]));
    Bits(att[1], BitsOf(D5813_SA_MARKER), 'no span in slot 1');
  end;

  for s := 0 to 3 do
    d_SetAddr5813(s, nil, nil, nil);
  Equal(GetMXCSR and $FFC0, control, 'MXCSR control bits after the calls');
  WriteLn(Format('Pascal bindings: %d passed, %d failed', [checks - failures, failures]));
  if failures <> 0 then
    Halt(1);
end.
