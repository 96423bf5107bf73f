// A .NET host of DATA5813 through bindings/DATA5813.cs: calls exports of every family and
// checks the results, the reals against the independent vectors bit for bit, and the
// structs' Marshal.OffsetOf against the C compiler's offsets of the header.
//   mono csharp_host.exe LAYOUT_FILE VECTORS_DIR
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using Data5813;
using L = Data5813.DATA5813;

static class Host
{
    static int checks, failures;

    static void Check(bool ok, string what)
    {
        checks++;
        if (!ok)
        {
            failures++;
            Console.Error.WriteLine("FAILED: " + what);
        }
    }

    static void Equal<T>(T got, T expected, string what)
    {
        Check(EqualityComparer<T>.Default.Equals(got, expected),
              what + ": got " + got + ", expected " + expected);
    }

    static void Bits(double got, ulong expected, string what)
    {
        ulong bits = unchecked((ulong)BitConverter.DoubleToInt64Bits(got));
        Check(bits == expected, string.Format("{0}: got 0x{1:x16}, expected 0x{2:x16}", what, bits,
                                              expected));
    }

    static int Off<T>(string field)
    {
        return (int)Marshal.OffsetOf(typeof(T), field);
    }

    static int RecordOff(string field)
    {
        return Off<D5813TraceRecord>(field);
    }

    // The rows of a vector file: the numbers between the braces, hex or decimal.
    static List<long[]> Rows(string dir, string name)
    {
        var rows = new List<long[]>();
        foreach (string raw in File.ReadAllLines(Path.Combine(dir, name)))
        {
            string line = raw.Trim();
            if (!line.StartsWith("{"))
                continue;
            line = line.Substring(1, line.IndexOf('}') - 1);
            var row = new List<long>();
            foreach (string part in line.Split(','))
            {
                string v = part.Trim();
                if (v.StartsWith("0x"))
                    row.Add(unchecked((long)Convert.ToUInt64(v.Substring(2).Replace("ull", ""), 16)));
                else
                    row.Add(long.Parse(v));
            }
            rows.Add(row.ToArray());
        }
        Check(rows.Count > 0, name + " has rows");
        return rows;
    }

    static double Real(long bits)
    {
        return BitConverter.Int64BitsToDouble(bits);
    }

    static void Layout(string file)
    {
        var types = new Dictionary<string, Type> {
            { "d5813_event_entry", typeof(D5813EventEntry) },
            { "d5813_mix_entry", typeof(D5813MixEntry) },
            { "d5813_mix_table", typeof(D5813MixTable) },
            { "d5813_trace_record", typeof(D5813TraceRecord) },
            { "d5813_capa_table", typeof(D5813CapaTable) },
        };
        var named = new HashSet<string>();
        foreach (string line in File.ReadAllLines(file))
        {
            string[] f = line.Split(' ');
            Type t = types[f[1]];
            if (f[0] == "size")
            {
                Equal(Marshal.SizeOf(t), int.Parse(f[2]), "size of " + t.Name);
                continue;
            }
            named.Add(t.Name + "." + f[2]);
            var field = t.GetField(f[2]);
            if (field == null)
            {
                Check(false, t.Name + " lacks " + f[2]);
                continue;
            }
            Equal((int)Marshal.OffsetOf(t, f[2]), int.Parse(f[3]), t.Name + "." + f[2]);
            // An array is declared as its first element, whose size divides the member's.
            Equal(int.Parse(f[4]) % Marshal.SizeOf(field.FieldType), 0, "width of " + f[2]);
        }
        foreach (Type t in types.Values)
            foreach (var field in t.GetFields())
                Check(named.Contains(t.Name + "." + field.Name),
                      t.Name + "." + field.Name + " is a field of the header's struct");
    }

    static IntPtr Zeroed(int bytes)
    {
        IntPtr p = Marshal.AllocHGlobal(bytes);
        Marshal.Copy(new byte[bytes], 0, p, bytes);
        return p;
    }

    static int Main(string[] args)
    {
        Layout(args[0]);
        string vectors = args[1];
        Check(!L.Decorated, "a 64-bit host takes the C names");

        // Frame: registration and the block addresses.
        Equal(L.d_ini_commem(), (short)0, "d_ini_commem");
        Equal(L.d5813_version(), L.DATA5813_VERSION, "d5813_version");
        int size = Marshal.SizeOf(typeof(D5813TraceRecord));
        var rec = new IntPtr[4];
        var log = new IntPtr[4];
        for (int s = 0; s < 4; s++)
        {
            rec[s] = Zeroed(size);
            log[s] = Zeroed(64);
            Equal(L.d_SetAddr5813(s, rec[s], log[s], IntPtr.Zero), rec[s], "d_SetAddr5813");
        }
        var blocks = new Dictionary<string, Func<int, IntPtr>> {
            { "wlninfo", L.d_wlninfo }, { "com_waveari", L.d_com_waveari },
            { "att1_newtuna", L.d_att1 }, { "att2", L.d_att2 }, { "at_lossnum", L.d_errinfo },
            { "eventtbl", L.d_eventtbl }, { "autozoom", L.d_autozoom },
        };
        foreach (var b in blocks)
            Equal(b.Value(1), IntPtr.Add(rec[1], RecordOff(b.Key)), "block address at " + b.Key);
        Equal(L.d_comdata(2), rec[2], "d_comdata");
        Equal(L.d_comdata(4), IntPtr.Zero, "d_comdata outside 0..3");
        Equal(L.d_logdata(3), log[3], "d_logdata");
        Equal(L.d_lindata(3), IntPtr.Zero, "d_lindata");
        Equal(Marshal.ReadInt32(rec[3], RecordOff("logdata")), unchecked((int)log[3].ToInt64()),
              "logdata field");

        // Parameter accessors: 32-bit and 16-bit fields, a linked one, autodata.
        Equal(L.d2_mark_ast(1, 123456789, L.D5813_WRITE), 1, "d2_mark_ast write");
        Equal(Marshal.ReadInt32(rec[1], RecordOff("mark_ast")), 123456789, "mark_ast field");
        Equal(L.d2_mark_ast(1, 0, L.D5813_READ), 123456789, "d2_mark_ast read");
        Equal(L.d2_recall(65537, 0x12345, L.D5813_WRITE), (short)1, "d2_recall write, slot 65537");
        Equal(Marshal.ReadInt16(rec[1], RecordOff("recall")), (short)0x2345, "recall field");
        Equal(L.dg_wdmMark(1, -2, L.D5813_WRITE), (short)1, "dg_wdmMark write");
        Equal(L.dg_wdmMark(1, 0, L.D5813_READ), (short)-2, "dg_wdmMark read");
        Equal(L.d2_aut_eventsel(1, 7, L.D5813_WRITE), (short)1, "d2_aut_eventsel write");
        Equal(Marshal.ReadInt16(rec[1], RecordOff("aut_eventsel")), (short)8, "aut_eventsel + 1");
        Equal(L.d2_aut_eventsel(1, 0, L.D5813_READ), (short)7, "d2_aut_eventsel read");
        Marshal.WriteInt16(rec[0], RecordOff("linked_cond"), 1);
        Equal(L.d2_mn_smpres(0, 600, L.D5813_WRITE), 0, "d2_mn_smpres linked write");
        for (int s = 0; s < 4; s++)
            Equal(L.d2_mn_smpres(s, 0, L.D5813_READ), 600, "linked mn_smpres in slot " + s);
        var auto = new byte[L.D5813_AUTODATA_SIZE];
        for (int i = 0; i < auto.Length; i++)
            auto[i] = (byte)(i + 1);
        Equal(L.d2_autodata(2, auto, L.D5813_WRITE), (short)0, "d2_autodata in");
        Equal(Marshal.ReadByte(rec[2], RecordOff("autodata") + 63), (byte)64, "autodata field");
        var back = new byte[L.D5813_AUTODATA_SIZE];
        L.d2_autodata(2, back, L.D5813_READ);
        Equal(back[10], (byte)11, "d2_autodata out");

        // Common block.
        Equal(L.d2_dw_current(2, L.D5813_WRITE), (short)1, "d2_dw_current write");
        Equal(L.d2_dw_current(0, L.D5813_READ), (short)2, "d2_dw_current read");
        L.d2_tunit(5, L.D5813_WRITE);
        L.d2_view_mode(L.D5813_VIEW_MODE_NO_TUNIT, L.D5813_WRITE);
        Equal(L.d2_tunit(0, L.D5813_READ), (short)0, "d2_tunit in view mode 2");
        L.d2_view_mode(L.D5813_VIEW_MODE_DEFAULT, L.D5813_WRITE);
        Equal(L.d2_tunit(0, L.D5813_READ), (short)5, "d2_tunit");

        // Distance: every row of the vectors.
        foreach (long[] v in Rows(vectors, "distance.inc"))
        {
            Marshal.WriteInt32(rec[3], RecordOff("ior"), (int)v[0]);
            string what = string.Format("d_distiorap(ior {0}, t {1}, unit {2})", v[0], v[1], v[2]);
            Bits(L.d_distiorap(3, (int)v[1], (int)v[2]), (ulong)v[3], what);
            if (v[2] == L.D5813_UNIT_CM)
                Bits(L.d_disior(3, (int)v[1]), (ulong)v[3], "d_disior of " + what);
        }

        // Ranges, sampling and the capability table.
        var scales = new int[17];
        Equal(L.d2_distrange(100000, scales), (short)0, "d2_distrange");
        Equal(scales[0], 10000, "the range's tenth first");
        Equal(scales[16], -1, "fillers");
        scales[0] = 77;
        Equal(L.d2_distrange(40000001, scales), (short)-1, "d2_distrange above the ranges");
        Equal(scales[0], 77, "scales untouched");
        var bun = new int[3];
        Equal(L.d2_distbun(100000, 10000, bun), (short)0, "d2_distbun");
        Equal(bun[0] + "," + bun[1] + "," + bun[2], "10000,600,167", "scale, step, points");
        IntPtr capa = Zeroed(Marshal.SizeOf(typeof(D5813CapaTable)));
        Marshal.WriteByte(capa, Off<D5813CapaTable>("range_count"), 3);
        int list = Off<D5813CapaTable>("range_list");
        Marshal.WriteInt32(capa, list, 100000);
        Marshal.WriteInt32(capa, list + 4, 500000);
        Marshal.WriteInt32(capa, list + 8, 1000000);
        Marshal.WriteByte(capa, Off<D5813CapaTable>("pulse_count"), 2);
        Marshal.WriteInt32(capa, Off<D5813CapaTable>("pulse_list") + 4, 2500);
        Equal(L.d_SetCapaAddr5813(capa), capa, "d_SetCapaAddr5813");
        Equal(L.d_dis_no(500000), (short)1, "d_dis_no");
        Equal(L.d_dis_no(7), (short)-1, "d_dis_no of no range");
        Equal(L.d_pul_no(250), (short)1, "d_pul_no (tenths)");
        L.d_SetCapaAddr5813(IntPtr.Zero);
        Equal(L.d_dis_no(500000), (short)-1, "d_dis_no without a table");

        // Events: the current slot (2) with two entries, two mix entries naming them.
        int table = RecordOff("eventtbl");
        int entry = Marshal.SizeOf(typeof(D5813EventEntry));
        for (int k = 1; k <= 2; k++)
            Marshal.WriteInt16(rec[2], table + entry * (k - 1) + Off<D5813EventEntry>("event_no"),
                               (short)k);
        L.d2_mcond_wavelen(2, 1550, L.D5813_WRITE);
        IntPtr mix = L.d_mixeventtable();
        Equal(L.d_mixeventtable_named(), mix, "both names of the mixed event table");
        int first = Off<D5813MixTable>("entry");
        int mixSize = Marshal.SizeOf(typeof(D5813MixEntry));
        for (int i = 0; i < 2; i++)
        {
            IntPtr e = IntPtr.Add(mix, first + mixSize * i);
            Marshal.WriteInt16(e, Off<D5813MixEntry>("trace_no"), 2);
            Marshal.WriteInt16(e, Off<D5813MixEntry>("event_no"), (short)(i + 1));
            Marshal.WriteInt16(e, Off<D5813MixEntry>("mix_no"), (short)(10 + i));
        }
        Marshal.WriteInt16(mix, Off<D5813MixTable>("mix_count"), 2);
        Equal(L.d2_Mixeventnum(), (short)2, "d2_Mixeventnum");
        Equal(L.d_Deventtbl(1), IntPtr.Add(mix, first + mixSize), "d_Deventtbl");
        Equal(L.d_mixtracenum(1) + "," + L.d_mixeventnum(1) + "," + L.d_mixmixno(1), "2,2,11",
              "mix entry 1");
        var entries = new IntPtr[2];
        var numbers = new short[2];
        var wavelens = new int[2];
        string[] expected = { "1,2", "10,11", "10,11" };
        for (int mode = 0; mode < 3; mode++)
        {
            Equal(L.dg_GetEventTable(mode, 0, 2, entries, numbers, wavelens), 0, "extract");
            Equal(numbers[0] + "," + numbers[1], expected[mode], "numbers in mode " + mode);
            Equal(entries[1], IntPtr.Add(rec[2], table + entry), "entry 2 in mode " + mode);
            Equal(wavelens[1], 1550, "wavelength in mode " + mode);
        }
        var copies = new byte[2 * entry];
        L.dg_GetEventTable2(L.D5813_EXTRACT_TRACE, 0, 2, copies, null, null);
        Equal(BitConverter.ToInt16(copies, entry), (short)2, "entry copy");

        // Search work areas.
        Equal(L.d_autowork(1).ToInt64() - L.d_autowork(0).ToInt64(), 4L * L.D5813_SEARCH_AREA_WORDS,
              "search area size");
        Marshal.WriteInt32(L.d_autowork(0), 20, 4242);
        Equal(L.d_SearworkCopy5813(3, 0), 3, "d_SearworkCopy5813");
        Equal(Marshal.ReadInt32(L.d_autowork(3), 20), 4242, "copied area");
        Equal(L.d_autowork(204), IntPtr.Zero, "d_autowork outside 0..203");

        // Wavelength graph state and the axis vectors.
        foreach (long[] v in Rows(vectors, "wavelength.inc"))
        {
            if (v[0] == 0)
                Equal(L.dg_WavelenToPosition(Real(v[1])), (int)v[2], "dg_WavelenToPosition");
            else
                Bits(L.dg_PositionToWavelen((int)v[2]), (ulong)v[1], "dg_PositionToWavelen " + v[2]);
        }
        Equal(L.dg_cdCursolPositionW(1550.0, L.D5813_WRITE), 1550.0, "dg_cdCursolPositionW");
        Equal(L.dg_saCursolPositionW(0.0, L.D5813_READ), 1550.0, "one cursor for both graphs");
        Equal(L.dg_cdSelectGraph(3, L.D5813_WRITE), (short)3, "dg_cdSelectGraph");
        Equal(L.dg_saSelectGraph(4, L.D5813_WRITE), (short)4, "dg_saSelectGraph");
        Equal(L.dg_cdSelectAprox(5, 2), (short)0, "dg_cdSelectAprox writes on 1 only");
        Equal(L.dg_cdSelectWavelenNo(6, L.D5813_WRITE), (short)6, "dg_cdSelectWavelenNo");
        IntPtr cd, sa;
        Equal(L.dg_cdGraphData(out cd), (short)3, "dg_cdGraphData");
        Equal(L.dg_saGraphData(out sa), (short)4, "dg_saGraphData");
        Equal(sa, cd, "one graph_data");
        var curve = new double[L.D5813_GRAPH_POINTS];
        curve[450] = -0.125;
        Marshal.Copy(curve, 0, cd, curve.Length);
        var got = new double[L.D5813_GRAPH_POINTS];
        L.dg_cdGetGraphData(got);
        Equal(got[450], -0.125, "dg_cdGetGraphData");
        L.dg_cdGetDelay(new double[] { 1, 2, 3, 4 }, L.D5813_WRITE);
        var delays = new double[4];
        L.dg_cdGetDelay(delays, L.D5813_READ);
        Equal(delays[3], 4.0, "dg_cdGetDelay");
        Equal(L.dg_cdWdmZeroBun(2.5, L.D5813_WRITE), 2.5, "dg_cdWdmZeroBun");
        Equal(L.dg_cdWdmSouBun(0.0, L.D5813_READ), 0.0, "dg_cdWdmSouBun");
        Check(L.dg_saMatrixData() != IntPtr.Zero, "dg_saMatrixData");

        // Graph scale: every row, through both graph kinds' names.
        foreach (long[] v in Rows(vectors, "graph_scale.inc"))
        {
            double max = Real(v[0]), min = Real(v[1]), step = 0, lower = 0;
            L.dg_cdMaxMin(ref max, ref min, L.D5813_WRITE);
            L.dg_cdCalcGraphScale(ref step, ref lower);
            string what = string.Format("graph scale of 0x{0:x16}, 0x{1:x16}", v[0], v[1]);
            Bits(step, (ulong)v[2], "step of " + what);
            Bits(lower, (ulong)v[3], "lower bound of " + what);
            step = lower = 0;
            L.dg_saCalcGraphScale(ref step, ref lower);
            Bits(lower, (ulong)v[3], "dg_saCalcGraphScale of " + what);
            double readMax = 0, readMin = 0;
            L.dg_saMaxMin(ref readMax, ref readMin, L.D5813_READ);
            Bits(readMin, (ulong)v[1], "dg_saMaxMin");
        }

        // Spectral attenuation: every row in slot 0, the other slots without a span.
        var att = new double[4];
        foreach (long[] v in Rows(vectors, "spectral_att.inc"))
        {
            Marshal.WriteInt32(rec[0], RecordOff("ior"), (int)v[0]);
            Marshal.WriteInt32(rec[0], RecordOff("sa_span"), (int)v[1]);
            Marshal.WriteInt32(rec[0], RecordOff("sa_loss"), (int)v[2]);
            L.dg_saGetSpectralAtt(att);
            Bits(att[0], (ulong)v[3], string.Format("attenuation of {0}, {1}, {2}", v[0], v[1], v[2]));
            Equal(att[1], L.D5813_SA_MARKER, "no span in slot 1");
        }

        for (int s = 0; s < 4; s++)
            L.d_SetAddr5813(s, IntPtr.Zero, IntPtr.Zero, IntPtr.Zero);
        Console.WriteLine("C# bindings: " + (checks - failures) + " passed, " + failures + " failed");
        return failures == 0 ? 0 : 1;
    }
}
