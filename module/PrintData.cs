// Print-Data: one string per entry of a snapshot, written as the engine formats it.
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Print", "Data")]
[OutputType(typeof(string))]
public sealed class PrintData : PSCmdlet
{
    private readonly EngineCall m_Engine;
    private ChecksumData pData = null!;

    public PrintData()
    {
        m_Engine = new EngineCall(this);
    }

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data
    {
        get => pData;
        set => pData = value;
    }

    protected override unsafe void ProcessRecord()
    {
        m_Engine.RunOn(pData, state => callbacks => NativeMethods.quillet_print_data(callbacks, state));
    }

    protected override void StopProcessing()
    {
        m_Engine.Stop();
    }
}
