// Lets -Signer take certificates as pwsh users hold them: X509Certificate2 objects (from
// Cert:, Get-PfxCertificate or CertificateRequest), the thumbprint of a certificate in
// the user's or the machine's certificate stores, or the path of a certificate file
// (.cer, .crt, DER or PEM).
using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Management.Automation;
using System.Security.Cryptography;
using System.Security.Cryptography.X509Certificates;
using System.Text.RegularExpressions;

namespace Quillet;

[AttributeUsage(AttributeTargets.Field | AttributeTargets.Property)]
internal sealed class CertificateTransformationAttribute : ArgumentTransformationAttribute
{
    private static readonly Regex s_Thumbprint = new("^[0-9A-Fa-f]{40}$");

    public override object Transform(EngineIntrinsics engineIntrinsics, object inputData)
    {
        var certificates = new List<X509Certificate2>();
        object input = inputData is PSObject wrapped ? wrapped.BaseObject : inputData;
        IEnumerable items = input is IEnumerable list && input is not string ? list : new[] { input };
        foreach (object? item in items)
        {
            object? value = item is PSObject inner ? inner.BaseObject : item;
            certificates.Add(value switch
            {
                X509Certificate2 certificate => certificate,
                X509Certificate certificate => X509CertificateLoader.LoadCertificate(certificate.GetRawCertData()),
                string text => Find(engineIntrinsics, text.Trim()),
                _ => throw new ArgumentTransformationMetadataException(Messages.Format(MessageId.SignerNotFound, value ?? string.Empty)),
            });
        }
        return certificates.ToArray();
    }

    private static X509Certificate2 Find(EngineIntrinsics p_Engine, string p_strText)
    {
        if (s_Thumbprint.IsMatch(p_strText))
        {
            foreach (StoreLocation location in new[] { StoreLocation.CurrentUser, StoreLocation.LocalMachine })
            {
                foreach (StoreName name in new[] { StoreName.My, StoreName.TrustedPeople, StoreName.TrustedPublisher, StoreName.Root })
                {
                    if (FromStore(name, location, p_strText) is X509Certificate2 found)
                    {
                        return found;
                    }
                }
            }
        }
        else
        {
            try
            {
                string file = p_Engine.SessionState.Path.GetUnresolvedProviderPathFromPSPath(p_strText);
                if (File.Exists(file))
                {
                    return X509CertificateLoader.LoadCertificateFromFile(file);
                }
            }
            catch (Exception e) when (e is CryptographicException or IOException or UnauthorizedAccessException or ArgumentException or NotSupportedException or SessionStateException or ProviderInvocationException)
            {
            }
        }
        throw new ArgumentTransformationMetadataException(Messages.Format(MessageId.SignerNotFound, p_strText));
    }

    // The certificate of the thumbprint in one store, or null; a store the system does
    // not have counts as empty.
    private static X509Certificate2? FromStore(StoreName p_Name, StoreLocation p_Location, string p_strThumbprint)
    {
        try
        {
            using var store = new X509Store(p_Name, p_Location);
            store.Open(OpenFlags.ReadOnly | OpenFlags.OpenExistingOnly);
            X509Certificate2Collection found = store.Certificates.Find(X509FindType.FindByThumbprint, p_strThumbprint, false);
            return found.Count > 0 ? found[0] : null;
        }
        catch (CryptographicException)
        {
            return null;
        }
    }
}
