// Get-Items: flattens a snapshot into ChecksumItem records, written as one array.
using System.Collections.Generic;
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Get", "Items")]
[OutputType(typeof(ChecksumItem[]))]
public sealed class GetItems : PSCmdlet
{
    private readonly EngineCall m_Engine;
    private ChecksumData pData = null!;

    public GetItems()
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
        var items = new List<ChecksumItem>();
        m_Engine.Items = items;
        try
        {
            if (!m_Engine.RunOn(pData, state => callbacks => NativeMethods.quillet_get_items(callbacks, state)))
            {
                return;
            }
        }
        finally
        {
            m_Engine.Items = null;
        }
        WriteObject(items.ToArray(), false);
    }

    protected override void StopProcessing()
    {
        m_Engine.Stop();
    }
}
