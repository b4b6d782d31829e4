// Compare-Data: the differences of the second snapshot against the first, written as
// one array of DifferenceItem records.
using System;
using System.Collections.Generic;
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Compare", "Data")]
[OutputType(typeof(DifferenceItem[]))]
public sealed class CompareData : PSCmdlet
{
    private readonly EngineCall m_Engine;
    private ChecksumData pData1 = null!;
    private ChecksumData pData2 = null!;

    public CompareData()
    {
        m_Engine = new EngineCall(this);
    }

    [Parameter(Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data1
    {
        get => pData1;
        set => pData1 = value;
    }

    [Parameter(Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data2
    {
        get => pData2;
        set => pData2 = value;
    }

    protected override unsafe void ProcessRecord()
    {
        IntPtr first = pData1.Borrow();
        if (first == IntPtr.Zero)
        {
            m_Engine.WriteErrorLine(EngineCall.ReleasedDataMessage);
            return;
        }
        var differences = new List<DifferenceItem>();
        try
        {
            m_Engine.Differences = differences;
            if (!m_Engine.RunOn(pData2, second => callbacks => NativeMethods.quillet_compare_data(callbacks, first, second)))
            {
                return;
            }
        }
        finally
        {
            m_Engine.Differences = null;
            pData1.Return();
        }
        WriteObject(differences.ToArray(), false);
    }

    protected override void StopProcessing()
    {
        m_Engine.Stop();
    }
}
