import subprocess

import pytest

from tests import images


@pytest.fixture
def image(tmp_path):
    """The test kernel, packed."""
    return images.pack_kernel(tmp_path / "vemox.efi")


@pytest.fixture
def signing_key(tmp_path):
    """The settings for signing with a key that is made on the spot."""
    key, certificate = tmp_path / "my key.pem", tmp_path / "my certificate.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test",
                    "-keyout", key, "-out", certificate], check=True, capture_output=True)
    return {"SIGN_KEY": key, "SIGN_CERT": certificate}
