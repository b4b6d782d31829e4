// Passes the engine's progress records to the host at a rate a console can show.
// Within each 100 ms window up to Burst records of one source and activity id go
// through at once, so a small scan shows every step; beyond that only the newest
// record is held back, and it is written when its window has ended (checked at the
// next record or stop poll) or when the operation completes. The record shown last is
// therefore always the real last one, with its texts and ids unchanged. The records go
// through the cmdlet, so $ProgressPreference and -ProgressAction decide whether they
// show; once the operation ends, however it ends, the display is completed.
using System;
using System.Diagnostics;
using System.Management.Automation;

namespace Quillet;

internal sealed class ProgressThrottle
{
    private const int Burst = 10;
    private static readonly long s_lWindow = Stopwatch.Frequency / 10;

    private readonly PSCmdlet m_Cmdlet;
    private readonly string?[] m_aActivities = new string?[4];
    private long m_lSourceId;
    private int m_lActivityId;
    private long m_lWindowStart;
    private int m_nWritten;
    private bool m_bHeld;
    private string m_strHeldActivity = string.Empty;
    private char[] m_aHeldStatus = new char[256];
    private int m_nHeldStatus;
    private string? m_strShownActivity;
    private int m_lCompletedActivityId;

    internal ProgressThrottle(PSCmdlet p_Cmdlet)
    {
        m_Cmdlet = p_Cmdlet;
    }

    internal void Report(long p_lSourceId, int p_lActivityId, ReadOnlySpan<char> p_Activity, ReadOnlySpan<char> p_Status)
    {
        long now = Stopwatch.GetTimestamp();
        if (p_lSourceId != m_lSourceId || p_lActivityId != m_lActivityId)
        {
            Flush();
            m_lSourceId = p_lSourceId;
            m_lActivityId = p_lActivityId;
            m_nWritten = 0;
            m_lWindowStart = now;
        }
        else if (now - m_lWindowStart >= s_lWindow)
        {
            m_nWritten = 0;
            m_lWindowStart = now;
        }
        string activity = Intern(p_Activity);
        if (m_nWritten < Burst)
        {
            m_bHeld = false;
            m_nWritten++;
            Write(activity, p_Status.ToString());
            return;
        }
        if (m_aHeldStatus.Length < p_Status.Length)
        {
            m_aHeldStatus = new char[Math.Max(p_Status.Length, m_aHeldStatus.Length * 2)];
        }
        p_Status.CopyTo(m_aHeldStatus);
        m_nHeldStatus = p_Status.Length;
        m_strHeldActivity = activity;
        m_bHeld = true;
    }

    // Writes the held-back record once its window has ended.
    internal void FlushDue()
    {
        if (m_bHeld && Stopwatch.GetTimestamp() - m_lWindowStart >= s_lWindow)
        {
            m_nWritten = 0;
            m_lWindowStart = Stopwatch.GetTimestamp();
            Flush();
        }
    }

    internal void Flush()
    {
        if (m_bHeld)
        {
            m_bHeld = false;
            m_nWritten++;
            Write(m_strHeldActivity, new string(m_aHeldStatus, 0, m_nHeldStatus));
        }
    }

    // Ends the display of the operation, if it showed anything, and forgets everything
    // before the next one. A pipeline that is being stopped takes no more records.
    internal void Complete()
    {
        string? activity = m_strShownActivity;
        m_bHeld = false;
        m_lSourceId = 0;
        m_lActivityId = 0;
        m_nWritten = 0;
        m_strShownActivity = null;
        if (activity == null || m_Cmdlet.Stopping)
        {
            return;
        }
        try
        {
            m_Cmdlet.WriteProgress(new ProgressRecord(m_lCompletedActivityId, activity, " ") { RecordType = ProgressRecordType.Completed });
        }
        catch (PipelineStoppedException)
        {
        }
    }

    private void Write(string p_strActivity, string p_strStatus)
    {
        // ProgressRecord refuses empty texts; a blank stands in so a scan never stops over it.
        string activity = p_strActivity.Length == 0 ? " " : p_strActivity;
        var record = new ProgressRecord(m_lActivityId, activity, p_strStatus.Length == 0 ? " " : p_strStatus);
        m_strShownActivity = activity;
        m_lCompletedActivityId = m_lActivityId;
        m_Cmdlet.WriteProgress(record);
    }

    // The engine alternates between a few activity texts: reuse their strings.
    private string Intern(ReadOnlySpan<char> p_Text)
    {
        for (int i = 0; i < m_aActivities.Length; i++)
        {
            string? known = m_aActivities[i];
            if (known == null)
            {
                return m_aActivities[i] = p_Text.ToString();
            }
            if (p_Text.SequenceEqual(known))
            {
                return known;
            }
        }
        return p_Text.ToString();
    }
}
